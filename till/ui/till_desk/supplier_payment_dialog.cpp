/*
 * Runs one supplier payment as a modal dialog, from choosing a payment type and supplier to the
 * result with its slip. Choices land in the members, and sync() derives the whole screen from
 * them, so handlers change state first and call sync() after. post() checks the form, sends the
 * photo, then the payment through pay(), and turns to approve() if the server wants an
 * administrator. The coroutines hold a QPointer to the dialog and test it after waiting, because
 * the dialog can close meanwhile. posting_ keeps the choices locked while a payment is under way.
 */
#include "till/ui/till_desk/supplier_payment_dialog.h"

#include "till/api/operation_keys.h"
#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/money_attempt.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_field.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/payments/approval_dialog.h"
#include "till/ui/till_desk/cash_dialogs.h"
#include "till/ui/till_desk/cash_pickers.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_choice_tiles.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>

namespace tolvu {

using namespace kaldro::layouting;

using namespace kaldro;

namespace {

// An open item and, once ticked, its part: at the right end of the row where the row is wide
// enough, else under it, indented.
class InvoiceRow final : public QWidget {
public:
    // Width from which the part stands beside the tick, before scaling: at a uiScale of 1.25 the
    // row needs 600.
    static constexpr double kSideFrom = 480;
    explicit InvoiceRow(QWidget *tick) { box_ = Column{.spacing = 6, .items = {Cell{.item = tick, .stretch = 1}}}.attachTo(this); }
    void setPart(TillField *part) {
        part_ = part;
        // The part joins the layout that already holds the tick, so going from side to under only
        // turns the layout's direction and no widget is moved to another parent.
        box_->addWidget(part);
        arrange();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        arrange();
    }

private:
    // Runs on resize and when a part arrives, since either can change the shape. Beside the tick
    // the part is held at exactly 150 wide; under it the 48 indent applies, and the maximum must
    // go back to QWIDGETSIZE_MAX or the field would stay 150 wide.
    void arrange() {
        const bool side = width() >= kSideFrom * uiScale(this);
        box_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        box_->setSpacing(side ? 8 : 6);
        if (!part_) return;
        part_->setContentsMargins(side ? 0 : 48, 0, 0, 0);
        part_->setMinimumWidth(side ? 150 : 0);
        part_->setMaximumWidth(side ? 150 : QWIDGETSIZE_MAX);
    }
    QBoxLayout *box_;
    // Becomes null by itself when toggle() deletes the field, so a later resize of an unticked row
    // stops at the check in arrange().
    QPointer<TillField> part_;
};

constexpr double kPayHeight = 52;
constexpr int kNameMax = 200;
// Counts characters as typed, before normalPhone() strips them: "+7 (701) 555-01-01" takes 18
// although only 12 remain afterwards.
constexpr int kPhoneMax = 20;
constexpr int kCommentMax = 500;

std::exception_ptr userText(const QString &text) { return std::make_exception_ptr(UserTextError(text)); }

// An exception_ptr can't be inspected directly, so it is thrown again and caught by type. True
// only for an ApiException with this one rule; other failures, ApiException or not, give false and
// go on to the next test in post().
bool approvalAsked(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.rule() == u"APPROVAL_REQUIRED";
    } catch (...) {
    }
    return false;
}

// Picks out the one failure after which the dialog must close rather than offer another try.
bool isRecorded(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const OperationRecorded &) {
        return true;
    } catch (...) {
    }
    return false;
}

// The remaining amount as the cashier would type it: no sign, no grouping blanks.
QString bare(Money amount) {
    // Both the no-break blank and the plain one are removed, so a remainder grouped as 12 500 goes
    // into the field as 12500.
    QString text = amount.format(false);
    text.remove(QChar(0x00A0));
    text.remove(u' ');
    return text;
}

}  // namespace

// Gives true when a payment was made or is known to be recorded, false when closed without one.
// The value is empty if the dialog ends with no answer, which runSupplierPayment() reads as false.
QCoro::Task<std::optional<bool>> SupplierPaymentDialog::show(QWidget *screen, PosController *controller) {
    RouteBuilder builder = [controller](KaldroRoute *route) -> QWidget * {
        return new SupplierPaymentDialog(route, controller);
    };
    co_return co_await showKaldroDialog<bool>(screen, std::move(builder), false, kMaxWidth);
}

SupplierPaymentDialog::SupplierPaymentDialog(KaldroRoute *route, PosController *controller)
    : TillLockHold(controller),
      route_(route),
      controller_(controller),
      attempt_(MoneyAttempt::make(moneyOperation::supplierPayment, MoneyAttempt::Edits::keep)) {
    // The widgets must exist before the signals are connected, because sync() uses them without
    // checks. The first sync() shows the progress ring, and load() then fills in the types in its
    // own time.
    build();
    if (controller_) {
        connect(controller_, &PosCore::sharedChanged, this, &SupplierPaymentDialog::sync);
        connect(&controller_->cash(), &CashArea::changed, this, &SupplierPaymentDialog::sync);
        connect(&controller_->catalogue(), &CatalogueArea::changed, this, &SupplierPaymentDialog::sync);
    }
    sync();
    fireAndForget(load());
}

SupplierPaymentDialog::~SupplierPaymentDialog() {
    // the lock's release below may notify: this dialog no longer listens by then
    if (controller_) disconnect(controller_, nullptr, this, nullptr);
}

// A closing route can outlive the wish to see it: the widget still exists but must not act any
// more. That is why the coroutines test this as well as their QPointer.
bool SupplierPaymentDialog::shown() const { return route_ && !route_->isClosing(); }

void SupplierPaymentDialog::closeWith() {
    // The check keeps a second press from popping a route already on its way out. recorded_ counts
    // as paid although there is no result to show, so the caller learns that money has moved.
    if (shown()) route_->pop(result_.has_value() || recorded_);
}

QString SupplierPaymentDialog::attemptId() const { return attempt_->current(); }

bool SupplierPaymentDialog::outcomeUnknown() const { return attempt_->outcomeUnknown(); }

void SupplierPaymentDialog::build() {
    const Strings &s = Strings::of();
    // Every block is built once and stays; sync() only shows, hides and relabels. The type chips,
    // the invoice rows and the result notice are the exceptions, made when their data is there.
    auto *body = new QWidget;
    progress_ = new KaldroCircularProgress;
    loadText_ = plainText(QString(), bodyStyle(14, 400, problemInk));
    noType_ = plainText(s.spNoType(), bodyStyle(14, 400, mutedInk), QStringLiteral("supplierNoType"));

    form_ = new QWidget;
    typeBlock_ = new QWidget;
    auto *chips = new QWidget;
    typeFlow_ = new KaldroFlowLayout(chips, 8, 8);
    Column{.spacing = 8, .items = {plainText(s.spType(), bodyStyle(14, 600, mutedInk)), chips}}.attachTo(typeBlock_);

    supplierButton_ = new KaldroButton(s.chooseSupplier(), KaldroButtonKind::secondary);
    supplierButton_->setIcon(icons::basket());
    addKey(supplierButton_, QStringLiteral("supplierPick"));

    newBlock_ = new QWidget;
    auto *newHint = plainText(s.spNewSupplierHint(), bodyStyle(13, 400, mutedInk));
    newName_ =
        new DialogField({.key = QStringLiteral("newSupplierName"), .label = s.spNewName(), .maxLength = kNameMax});
    newPhone_ = new DialogField({.key = QStringLiteral("newSupplierPhone"),
                                 .label = s.spNewPhone(),
                                 .hint = QStringLiteral("+7 701 555 01 01"),
                                 .maxLength = kPhoneMax,
                                 .inputHints = Qt::ImhDialableCharactersOnly});
    Column{.spacing = 10, .items = {newHint, newName_, newPhone_}}.attachTo(newBlock_);

    itemsBlock_ = new QWidget;
    auto *unpaid = plainText(s.spUnpaid(), bodyStyle(14, 600, mutedInk));
    itemsProgress_ = new KaldroCircularProgress;
    noUnpaid_ = plainText(s.spNoUnpaid(), bodyStyle(14, 400, mutedInk), QStringLiteral("supplierNoUnpaid"));
    itemRows_ = new QWidget;
    itemList_ = Column{.spacing = 8}.attachTo(itemRows_);
    Column{.spacing = 8, .items = {unpaid, Cell{.item = itemsProgress_, .align = Qt::AlignLeft}, noUnpaid_, itemRows_}}
        .attachTo(itemsBlock_);

    payBlock_ = new QWidget;
    total_ = new DialogField({.key = QStringLiteral("supplierAmount"), .label = s.spTotal()});
    connect(total_, &DialogField::textChanged, this, [this] {
        // A new total makes a different payment, so the attempt is told before the redraw. Ticks,
        // parts and a new supplier do the same. Type, name, phone and comment have no such call:
        // they reach the attempt through identity() when the payment is sent.
        attempt_->renew();
        sync();
    });
    advance_ = plainText(QString(), bodyStyle(14, 400, mutedInk), QStringLiteral("supplierToAdvance"));
    advanceOnly_ = plainText(s.spAdvanceOnly(), bodyStyle(14, 400, mutedInk), QStringLiteral("supplierAdvanceOnly"));
    photoButton_ = new KaldroButton(s.spAttachPhoto(), KaldroButtonKind::secondary);
    addKey(photoButton_, QStringLiteral("supplierPhoto"));
    photoNeeded_ = plainText(s.spPhotoNeeded(), bodyStyle(13, 400, problemInk));
    comment_ =
        new DialogField({.key = QStringLiteral("supplierComment"), .label = s.comment(), .maxLength = kCommentMax});
    payButton_ = new KaldroButton(s.spPay(std::nullopt), KaldroButtonKind::main);
    payButton_->setMinimumHeight(int(kPayHeight));
    payButton_->setExpand(true);
    addKey(payButton_, QStringLiteral("postSupplierPayment"));
    Column{.spacing = 10, .items = {total_, advance_, advanceOnly_, photoButton_, photoNeeded_, comment_, payButton_}}
        .attachTo(payBlock_);
    Column{.spacing = 14, .items = {typeBlock_, supplierButton_, newBlock_, itemsBlock_, payBlock_}}.attachTo(form_);

    resultView_ = new QWidget;
    print_ = new KaldroButton(s.printCashSlip(), KaldroButtonKind::secondary);
    print_->setIcon(icons::print());
    addKey(print_, QStringLiteral("printSupplierSlip"));
    // This handler and the one for done are fixed here, as they serve the result view. The
    // supplier, photo and pay buttons get theirs in sync(), which takes them away while the form
    // is locked.
    print_->setOnPressed([this] { fireAndForget(printSlip()); });
    auto *ok = new KaldroButton(s.common().done(), KaldroButtonKind::main);
    ok->setMinimumHeight(int(kPayHeight));
    ok->setExpand(true);
    addKey(ok, QStringLiteral("supplierPaymentOk"));
    ok->setOnPressed([this] { closeWith(); });
    Column{.spacing = 14, .items = {print_, ok}}.attachTo(resultView_);
    Column{.spacing = 14,
           .items = {Cell{.item = progress_, .align = Qt::AlignHCenter}, loadText_, noType_, form_, resultView_}}
        .attachTo(body);

    frame_ = new KaldroDialogFrame({.title = s.spTitle(), .body = body, .onClose = [this] { closeWith(); }});
    if (frame_->closeButton()) addKey(frame_->closeButton(), QStringLiteral("closeSupplierPayment"));
    frame_->bodyArea()->setObjectName(QStringLiteral("supplierPaymentDialog"));
    holdFrame(this, frame_);
}

// ---- derived values ----

std::optional<Money> SupplierPaymentDialog::allocated() const {
    Money sum;
    // Before the open items arrive, and for a new supplier, nothing can be allocated and the sum
    // is zero. An empty return means something else: a ticked item has a part that can't be read,
    // is not above zero, or exceeds what remains. With 5000 and 3000 remaining, parts of 5000 and
    // 1000 give 6000, while 3001 against the second gives no value. A part equal to the remainder
    // is accepted.
    if (!openItems_) return sum;
    for (const SupplierOpenItem &item : openItems_->items) {
        QLineEdit *part = parts_.value(item.id);
        if (!part) continue;
        const std::optional<Money> value = Money::tryInput(part->text());
        if (!value || *value <= Money::zero || *value > item.remaining) return std::nullopt;
        sum = sum + *value;
    }
    return sum;
}

std::optional<Money> SupplierPaymentDialog::totalAmount() const {
    // A blank total stands for the sum of the ticked parts, so ticking invoices is enough to pay
    // them. With nothing ticked that sum is zero, which post() refuses. A blank total over a bad
    // part has no value either.
    if (total_->text().trimmed().isEmpty()) return allocated();
    return Money::tryInput(total_->text());
}

std::optional<QString> SupplierPaymentDialog::normalPhone() const {
    QString phone = newPhone_->text();
    // Blanks, brackets and hyphens are dropped before the shape is tested: "+7 701 555 01 01"
    // becomes +77015550101 and passes with ten digits after +7. A number starting with 8 fails, as
    // it is not converted.
    phone.remove(QRegularExpression(QStringLiteral("[\\s()\\-]")));
    static const QRegularExpression shape(QStringLiteral("^\\+7\\d{10}$"));
    if (!shape.match(phone).hasMatch()) return std::nullopt;
    return phone;
}

// ---- state on screen ----

void SupplierPaymentDialog::syncItems() {
    QStringList ids;
    if (openItems_)
        for (const SupplierOpenItem &item : openItems_->items) ids << item.id;
    // Rows are rebuilt only when the ids or their order change. sync() runs on each keystroke in a
    // part, so rebuilding every time would delete the field being typed in, or the tick whose
    // handler is still running.
    if (ids != itemIds_) {
        itemIds_ = ids;
        // The map holds bare pointers to editors inside the rows, so it is emptied before the rows
        // are deleted.
        parts_.clear();
        // takeAt() hands over the layout item, and deleting that item leaves its widget alive,
        // hence the two deletes.
        while (QLayoutItem *row = itemList_->takeAt(0)) {
            delete row->widget();
            delete row;
        }
        if (openItems_) {
            const Strings &s = Strings::of();
            for (const SupplierOpenItem &item : openItems_->items) {
                QStringList below;
                if (item.externalNo) below << QStringLiteral("№ ") + *item.externalNo;
                below << s.spLeft(item.remaining.format());
                auto *tick = new KaldroOptionCard({.title = item.title + QStringLiteral(", ") + item.day(),
                                                   .text = below.join(QStringLiteral(", ")),
                                                   .mark = KaldroOptionMark::check},
                                                  [this, id = item.id] { toggle(id); });
                addKey(tick, QStringLiteral("invoice-") + item.id);
                // Rows go in by the order of the items, so one index serves itemIds_, the layout
                // and openItems_->items. toggle() depends on this.
                itemList_->addWidget(new InvoiceRow(tick));
            }
        }
    }
    if (!openItems_) return;
    // The tick's mark follows parts_, which is the only record of what is chosen.
    for (const SupplierOpenItem &item : openItems_->items)
        if (auto *tick = itemRows_->findChild<KaldroOptionCard *>(QStringLiteral("invoice-") + item.id))
            tick->setSelected(parts_.contains(item.id));
}

void SupplierPaymentDialog::syncResult() {
    const Strings &s = Strings::of();
    frame_->setTitle(s.spPaid());
    const SupplierPaid &paid = *result_;
    QStringList title;
    if (paid.number) title << s.cashOperationNo(int(*paid.number));
    title << paid.supplierName;
    // Training comes first, since no balance changed then. A negative balance is money the
    // supplier holds in advance: -4000 is shown as an advance of 4000, while zero or more is shown
    // as debt.
    const QString text = paid.training                ? s.trainingNothingChanged()
                         : paid.balance < Money::zero ? s.spAdvanceNow((Money::zero - paid.balance).format())
                                                      : s.spDebtNow(paid.balance.format());
    // The notice is made on the first pass and kept, as sync() can come here again whenever the
    // controller signals a change. Position 0 puts it above the print and done buttons.
    if (!done_) {
        done_ = new KaldroNotice(paid.training ? KaldroStatus::attention : KaldroStatus::success,
                                 title.join(QStringLiteral(" \u00B7 ")), text,
                                 paid.training ? icons::school() : KaldroIcon::check());
        addKey(done_, QStringLiteral("supplierPaymentDone"));
        static_cast<QBoxLayout *>(resultView_->layout())->insertWidget(0, done_);
    }
    print_->setVisible(controller_ && controller_->catalogue().cashSlipPrint() && !paid.training);
}

void SupplierPaymentDialog::sync() {
    const Strings &s = Strings::of();
    const bool loaded = types_.has_value();
    const bool none = loaded && types_->isEmpty();
    // A result outranks everything else here: once set, the form, the progress and the load error
    // are all hidden and only the result view is kept up to date.
    progress_->setVisible(!loaded && !loadError_ && !result_);
    loadText_->setVisible(!loaded && loadError_ && !result_);
    if (loadError_) loadText_->setText(errorMessage(loadError_, s));
    noType_->setVisible(none && !result_);
    form_->setVisible(loaded && !none && !result_);
    resultView_->setVisible(result_.has_value());
    if (result_) {
        syncResult();
        return;
    }
    if (!loaded || none) return;

    const bool locked = posting_ || !controller_;
    // One type leaves nothing to choose, and load() has already selected it.
    typeBlock_->setVisible(types_->size() > 1);
    // Chips are made when the count differs from the types, in practice on the first pass after
    // loading. Later passes only move the selection, so a chip is not deleted from within its own
    // press.
    if (typeList_.size() != types_->size()) {
        for (TillChip *chip : std::as_const(typeList_)) delete chip;
        typeList_.clear();
        for (const CashOperationType &t : std::as_const(*types_)) {
            auto *chip = new TillChip(
                t.name, [this, id = t.id] { chooseType(id); }, typeBlock_);
            addKey(chip, QStringLiteral("supplierType-") + t.id);
            typeFlow_->addWidget(chip);
            typeList_.append(chip);
        }
    }
    for (qsizetype i = 0; i < typeList_.size(); ++i)
        typeList_.at(i)->setSelected(type_ && type_->id == types_->at(i).id);

    // An empty id marks a supplier who is not registered yet: the name and phone fields appear in
    // place of the unpaid items.
    const bool fresh = supplier_ && supplier_->id.isEmpty();
    supplierButton_->setLabel(!supplier_ ? s.chooseSupplier()
                                         : s.supplierIs(fresh ? s.spNewSupplier() : supplier_->name));
    supplierButton_->setOnPressed(locked ? std::function<void()>() : [this] { fireAndForget(pickSupplier()); });
    newBlock_->setVisible(fresh);
    itemsBlock_->setVisible(supplier_ && !fresh);
    itemsProgress_->setVisible(!openItems_);
    noUnpaid_->setVisible(openItems_ && openItems_->items.isEmpty());
    itemRows_->setVisible(openItems_ && !openItems_->items.isEmpty());
    syncItems();
    for (KaldroOptionCard *tick : itemRows_->findChildren<KaldroOptionCard *>())
        tick->setOnTap(locked ? std::function<void()>() : [this, id = tick->objectName().mid(8)] { toggle(id); });

    payBlock_->setVisible(supplier_.has_value());
    const std::optional<Money> sum = allocated();
    const std::optional<Money> total = totalAmount();
    // The placeholder shows the sum that a blank field stands for. With parts of 6000 and no
    // total, the field hints 6000 and the button pays 6000; typing 10000 brings up the line with
    // 4000 to advance.
    total_->line()->setPlaceholderText(sum && *sum > Money::zero ? sum->format(false) : QString());
    const bool advance = sum && total && *sum < *total;
    advance_->setVisible(advance);
    if (advance) advance_->setText(s.spToAdvance((*total - *sum).format()));
    // Shown once the items of a known supplier are loaded, none is ticked and no amount above zero
    // is typed; a typed amount brings the advance line instead.
    advanceOnly_->setVisible(!advance && parts_.isEmpty() && supplier_ && !fresh && openItems_);
    photoButton_->setLabel(photo_ ? s.photoReplace() : s.spAttachPhoto());
    photoButton_->setIcon(photo_ ? KaldroIcon::check() : KaldroIcon::add());
    photoButton_->setOnPressed(locked ? std::function<void()>() : [this] { fireAndForget(pickPhoto()); });
    photoNeeded_->setVisible(!photo_ && (fresh || (type_ && type_->photoMandatory)));
    payButton_->setLabel(total && *total > Money::zero ? s.spPay(total->format()) : s.spPay(std::nullopt));
    payButton_->setOnPressed(locked ? std::function<void()>() : [this] { fireAndForget(post()); });
}

// ---- choices ----

QCoro::Task<void> SupplierPaymentDialog::load() {
    if (!controller_) co_return;
    const QPointer<SupplierPaymentDialog> self(this);
    std::optional<QList<CashOperationType>> list;
    try {
        list = co_await controller_->cash().cashOperationTypes();
    } catch (...) {
        // A failure is stored only if the dialog still exists. types_ then stays unset, so sync()
        // shows the error in place of the form.
        if (self) loadError_ = std::current_exception();
    }
    if (!self || !shown()) co_return;
    if (list) {
        QList<CashOperationType> paying;
        for (const CashOperationType &t : std::as_const(*list))
            if (t.direction == u"OUT" && t.counterpartyKind == u"SUPPLIER") paying.append(t);
        types_ = paying;
        if (paying.size() == 1) type_ = paying.first();
    }
    sync();
}

void SupplierPaymentDialog::chooseType(const QString &id) {
    if (posting_ || !types_) return;
    for (const CashOperationType &t : std::as_const(*types_))
        if (t.id == id) type_ = t;
    sync();
}

void SupplierPaymentDialog::toggle(const QString &itemId) {
    if (posting_ || !openItems_) return;
    const qsizetype at = itemIds_.indexOf(itemId);
    if (at < 0) return;
    QWidget *row = itemList_->itemAt(int(at))->widget();
    if (parts_.contains(itemId)) {
        // The map entry goes before its field is deleted, so parts_ never points at a dead editor.
        parts_.remove(itemId);
        delete row->findChild<TillField *>();
    } else {
        // ticked: the part starts as all that remains of the item
        auto *field = new TillField(Strings::of().spPart(), QStringLiteral("invoicePart-") + itemId);
        field->edit()->setAlignment(Qt::AlignRight);
        // The text is set before textChanged is connected; otherwise the prefill would run sync()
        // while parts_ has no entry for this row yet.
        field->edit()->setText(bare(openItems_->items.at(at).remaining));
        connect(field->edit(), &QLineEdit::textChanged, this, [this] {
            attempt_->renew();
            sync();
        });
        static_cast<InvoiceRow *>(row)->setPart(field);
        parts_.insert(itemId, field->edit());
    }
    attempt_->renew();
    sync();
}

QCoro::Task<void> SupplierPaymentDialog::pickSupplier() {
    const QPointer<SupplierPaymentDialog> self(this);
    const std::optional<TillSupplier> picked = co_await tolvu::pickSupplier(this, controller_, true);
    // A cancelled choice leaves the present supplier and its ticks untouched.
    if (!self || !shown() || !picked) co_return;
    supplier_ = picked;
    // All that belongs to the former supplier is dropped before the new items are asked for, so
    // its invoices can't be counted into the new payment while the answer is on its way.
    openItems_.reset();
    parts_.clear();
    itemIds_.clear();
    while (QLayoutItem *row = itemList_->takeAt(0)) {
        delete row->widget();
        delete row;
    }
    attempt_->renew();
    if (picked->id.isEmpty()) newName_->setText(picked->name);
    sync();
    if (picked->id.isEmpty()) co_return;
    const std::optional<SupplierOpenItems> items =
        co_await guard(this, controller_->cash().supplierOpenItems(picked->id));
    // The cashier may have picked another supplier while this answer travelled. Comparing ids
    // drops the late one: if A was picked and then B, A's items are ignored.
    if (!self || !shown() || !items || !supplier_ || supplier_->id != picked->id) co_return;
    openItems_ = items;
    sync();
}

QCoro::Task<void> SupplierPaymentDialog::pickPhoto() {
    const QPointer<SupplierPaymentDialog> self(this);
    std::optional<CashPhoto> picked = co_await cashPhotoPicker(this);
    if (!self || !shown() || !picked) co_return;
    photo_ = std::move(picked);
    // The id belongs to the photo sent before. Clearing it makes post() send the new one.
    photoId_.reset();
    sync();
}

// ---- posting ----

QStringList SupplierPaymentDialog::identity(const QString &session, const SupplierPayment &payment) {
    // Lists what makes two sends the same payment: session, type, amount, supplier, parts and
    // comment. The attempt id, the photo id and the approval are left out, so a payment repeated
    // with an approval gives the same list. The comment is trimmed, so blanks at its ends make no
    // difference.
    QStringList out{session, payment.typeId, payment.amount.toApi(), payment.supplierId.value_or(QString())};
    if (payment.newSupplier) out << payment.newSupplier->name << payment.newSupplier->phone;
    for (const SupplierAllocation &allocation : payment.allocations)
        out << allocation.item.id + u'=' + allocation.amount.toApi();
    out << payment.comment.trimmed();
    return out;
}

SupplierPayment SupplierPaymentDialog::payment(Money total) const {
    // Needs type_ and supplier_ to be set, as both are read unchecked; post() makes sure of that
    // first. Either newSupplier or supplierId is filled, never both, and unticked items add no
    // allocation.
    SupplierPayment p;
    p.attempt = attempt_->current();
    p.typeId = type_->id;
    p.amount = total;
    if (supplier_->id.isEmpty())
        p.newSupplier = NewSupplier{newName_->text().trimmed(), normalPhone().value_or(QString())};
    else
        p.supplierId = supplier_->id;
    if (openItems_)
        for (const SupplierOpenItem &item : openItems_->items)
            if (QLineEdit *part = parts_.value(item.id))
                p.allocations.append({item, Money::tryInput(part->text()).value_or(Money::zero)});
    p.photoId = photoId_;
    p.comment = comment_->text();
    return p;
}

QCoro::Task<SupplierPaid> SupplierPaymentDialog::pay(SupplierPayment sent) {
    QPointer<PosController> controller = controller_;
    const std::optional<QString> session = controller ? controller->till().tillSessionId() : std::nullopt;
    const QStringList what = identity(session.value_or(QString()), sent);
    // pay() is no coroutine: it returns before the task has finished, so the callback owns copies
    // of the controller pointer and the payment. The id handed in by the attempt replaces the one
    // in the copy.
    std::function<QCoro::Task<SupplierPaid>(QString)> start = [controller, sent](QString id) {
        if (!controller) throw StateError(QStringLiteral("the till is gone"));
        SupplierPayment under = sent;
        under.attempt = id;
        return controller->cash().paySupplier(under);
    };
    std::function<SupplierPaid(const QJsonObject &)> read = &SupplierPaid::fromJson;
    return attempt_->send(this, controller.data(), what, std::move(start), std::move(read));
}

QCoro::Task<void> SupplierPaymentDialog::post() {
    // A second press while a payment is under way ends here. The checks below run before anything
    // is sent and stop at the first that fails.
    if (posting_ || !controller_ || !shown()) co_return;
    const Strings &s = Strings::of();
    const QPointer<SupplierPaymentDialog> self(this);
    auto refuse = [this](const QString &text) { showError(this, userText(text)); };
    if (!type_) {
        refuse(types_ && types_->isEmpty() ? s.spNoType() : s.chooseType());
        co_return;
    }
    if (!supplier_) {
        refuse(s.chooseSupplierError());
        co_return;
    }
    const bool fresh = supplier_->id.isEmpty();
    if (fresh && newName_->text().trimmed().size() < 2) {
        showFieldError(newName_->editor(), s.spNameNeeded());
        co_return;
    }
    if (fresh && !normalPhone()) {
        showFieldError(newPhone_->editor(), s.spPhoneFormat());
        co_return;
    }
    const std::optional<Money> sum = allocated();
    // No sum means a bad part, so it is caught before the total, which would also be missing and
    // would blame the wrong field.
    if (!sum) {
        refuse(s.spPartTooBig());
        co_return;
    }
    const std::optional<Money> total = totalAmount();
    if (!total || *total <= Money::zero) {
        showFieldError(total_->editor(), s.enterAmount());
        co_return;
    }
    // The total may exceed the parts, the rest becoming an advance, but 5000 can't cover parts of
    // 6000.
    if (*total < *sum) {
        refuse(s.spLessThanChosen());
        co_return;
    }
    // A type without a limit skips this, and an amount equal to the limit passes.
    if (type_->amountLimit && *total > *type_->amountLimit) {
        refuse(s.typeLimit(type_->name, type_->amountLimit->format()));
        co_return;
    }
    if ((fresh || type_->photoMandatory) && !photo_) {
        refuse(s.spPhotoNeeded());
        co_return;
    }

    // Set before the first wait, so that no other press gets in between the checks and the
    // sending.
    posting_ = true;
    sync();
    std::exception_ptr failure;
    try {
        // The photo goes first because the payment carries its id. The id is kept, so when the
        // payment fails and is tried again the same photo is not sent twice.
        if (photo_ && !photoId_) {
            const QString id = co_await controller_->cash().sendCashPhotoFirst(photo_->bytes, photo_->contentType);
            if (self) photoId_ = id;
        }
        if (self) {
            const SupplierPaid paid = co_await pay(payment(*total));
            if (self) result_ = paid;
        }
    } catch (...) {
        // The failure is carried out of the handler because approve() has to be awaited, and
        // co_await is not allowed inside a catch block.
        failure = std::current_exception();
    }
    if (!self || !shown()) co_return;
    if (failure && approvalAsked(failure)) {
        // posting_ stays true while the administrator decides, which keeps the form locked under
        // the approval dialog.
        co_await approve(*total);
        if (!self) co_return;
    } else if (failure && isRecorded(failure)) {
        // the server has a payment under this attempt and did not say which: nothing more goes out here
        recorded_ = true;
        showInfo(this, s.operationRecorded());
        posting_ = false;
        closeWith();
        co_return;
    } else if (failure) {
        showError(this, failure);
    }
    posting_ = false;
    sync();
}

// Takes self as a parameter, so the pointer lives in the coroutine's own frame and not in the
// lambda that called it. The payment is put in created_; approve() moves it to result_ once the
// approval dialog has answered.
QCoro::Task<void> SupplierPaymentDialog::confirmWith(QPointer<SupplierPaymentDialog> self, SupplierPayment payment) {
    if (!self) co_return;
    const SupplierPaid paid = co_await self->pay(std::move(payment));
    if (self) self->created_ = paid;
}

QCoro::Task<void> SupplierPaymentDialog::approve(Money total) {
    const Strings &s = Strings::of();
    const QPointer<SupplierPaymentDialog> self(this);
    // Clears what an earlier approval left, so that only a payment made in this round can count.
    created_.reset();
    const CashOperationType t = *type_;
    // One snapshot serves the whole approval: the administrator is asked about this amount, and
    // the payment then sent is the same one with the approval added.
    const SupplierPayment base = payment(total);
    QPointer<PosController> controller = controller_;
    ApprovalDialog::RequestCall request = [controller, typeId = t.id, total,
                                           reason = t.name + QStringLiteral(" \u00B7 ") + total.format()]() {
        return controller->cash().requestCashApproval(typeId, total, reason);
    };
    ApprovalDialog::ConfirmCall confirm = [self, base](Approval approval) -> QCoro::Task<void> {
        SupplierPayment withApproval = base;
        withApproval.approval = std::move(approval);
        return confirmWith(self, std::move(withApproval));
    };
    const std::optional<bool> approved =
        co_await ApprovalDialog::show(this, controller_, std::move(request), std::move(confirm), s.adminConfirmsCash(),
                                      s.cashWhat(true, total.format(), t.name));
    if (!self || !shown()) co_return;
    // Both are needed: a yes from the dialog and a payment really made. Otherwise result_ stays
    // empty and post() unlocks the form for another try.
    if (approved && *approved && created_) result_ = created_;
}

QCoro::Task<void> SupplierPaymentDialog::printSlip() {
    if (!result_ || !controller_) co_return;
    const QPointer<SupplierPaymentDialog> self(this);
    const std::optional<PrintResult> printed =
        co_await guard(this, controller_->cash().printCashSlip(result_->transactionId));
    // Without an answer from the printer call there is no message to show; the result view stays,
    // and the slip can be printed again.
    if (!self || !shown() || !printed) co_return;
    showInfo(this, printed->message);
}

QCoro::Task<bool> runSupplierPayment(QWidget *screen, PosController *controller) {
    const std::optional<bool> paid = co_await SupplierPaymentDialog::show(screen, controller);
    co_return paid.value_or(false);
}

}  // namespace tolvu
