/*
 * Takes one cash withdrawal or deposit from choice to recorded result in a single dialog. Handlers
 * change the member state and then call sync(), which redraws the widgets from it, so what is on
 * screen follows from types_, type_ and result_. The types load first, then a type is chosen, and
 * post() checks the form, sends a mandatory photo ahead and creates the operation through
 * attempt_. A demand for approval goes through approve() and comes back to the same place. Once
 * result_ is set the form gives way to the result view, and closeWith() hands that operation to
 * whoever opened the dialog.
 */
#include "till/ui/till_desk/cash_operation_dialog.h"

#include "till/api/operation_keys.h"
#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/count_field.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/money_attempt.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_field.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/payments/approval_dialog.h"
#include "till/ui/till_desk/cash_dialogs.h"
#include "till/ui/till_desk/cash_pickers.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>

namespace tolvu {

using namespace kaldro::layouting;

using namespace kaldro;

namespace {

constexpr double kPostHeight = 56;
constexpr double kDoneHeight = 52;

// Wraps a local refusal as an exception, so that showError() takes it in the same form as a
// failure from the server.
std::exception_ptr userText(const QString &text) { return std::make_exception_ptr(UserTextError(text)); }

// An exception_ptr can be inspected only by throwing it again, so the pointer must not be null;
// post() asks after checking that there is a failure. Anything but an ApiException gives nothing,
// which then equals none of the rule names it is compared with.
std::optional<QString> ruleOf(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.rule();
    } catch (...) {
    }
    return std::nullopt;
}

// Rethrows in the same way as ruleOf(), so it too needs a failure that is not null.
bool isRecorded(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const OperationRecorded &) {
        return true;
    } catch (...) {
    }
    return false;
}

// Keeps one chip per entry, in order; rebuilt only when the entries change.
void reconcileChips(QList<TillChip *> &chips, KaldroFlowLayout *flow, QWidget *parent,
                    const QList<std::pair<QString, QString>> &entries, const QString &prefix,
                    const std::function<void(const QString &)> &onTap) {
    // Unequal sizes end the loop before it starts, so at(i) stays within both lists.
    bool same = chips.size() == entries.size();
    for (qsizetype i = 0; same && i < entries.size(); ++i)
        same =
            chips.at(i)->objectName() == prefix + entries.at(i).first && chips.at(i)->label() == entries.at(i).second;
    // A tap on a chip runs sync() and comes back here while that chip's handler is still running.
    // Since the tap leaves the chip's own list unchanged, this return keeps the chip from being
    // deleted under its own handler.
    if (same) return;
    for (TillChip *chip : std::as_const(chips)) delete chip;
    chips.clear();
    for (const auto &[id, label] : entries) {
        // The handler holds its own copies of the callback and the id, because both the entries
        // and onTap belong to the caller and are gone when the chip is tapped.
        auto *chip = new TillChip(
            label, [onTap, id] { onTap(id); }, parent);
        // The comparison above and the selection code read this key back through objectName(), so
        // prefix and id must be joined the same way in those places.
        addKey(chip, prefix + id);
        flow->addWidget(chip);
        chips.append(chip);
    }
}

}  // namespace

// ---- opening ----

QCoro::Task<std::optional<CashOperation>> CashOperationDialog::show(QWidget *screen, PosController *controller) {
    RouteBuilder builder = [controller](KaldroRoute *route) -> QWidget * {
        return new CashOperationDialog(route, controller);
    };
    co_return co_await showKaldroDialog<CashOperation>(screen, std::move(builder), false, kMaxWidth);
}

// The widgets are built before the signals are connected, as sync() touches nearly all of them.
// The first sync() then shows the progress circle, and load() replaces it with the form or the
// error text.
CashOperationDialog::CashOperationDialog(KaldroRoute *route, PosController *controller)
    : TillLockHold(controller),
      route_(route),
      controller_(controller),
      attempt_(MoneyAttempt::make(moneyOperation::cash, MoneyAttempt::Edits::keep)) {
    build();
    if (controller_) {
        connect(controller_, &PosCore::sharedChanged, this, &CashOperationDialog::sync);
        connect(&controller_->session(), &SessionArea::changed, this, &CashOperationDialog::sync);
        connect(&controller_->catalogue(), &CatalogueArea::changed, this, &CashOperationDialog::sync);
    }
    sync();
    fireAndForget(load());
}

CashOperationDialog::~CashOperationDialog() {
    // the lock's release below may notify: this dialog no longer listens by then
    if (controller_) disconnect(controller_, nullptr, this, nullptr);
}

// The coroutines ask this after an await, next to their check that the dialog still exists: while
// it closes the object may be alive, but its state should no longer change.
bool CashOperationDialog::shown() const { return route_ && !route_->isClosing(); }

// Does nothing once the route is closing, so a second press cannot pop again. With no result_ the
// route is popped without a value, and the opener gets nothing.
void CashOperationDialog::closeWith() {
    if (!shown()) return;
    if (result_)
        route_->pop(*result_);
    else
        route_->pop();
}

QString CashOperationDialog::attemptId() const { return attempt_->current(); }

bool CashOperationDialog::outcomeUnknown() const { return attempt_->outcomeUnknown(); }

void CashOperationDialog::build() {
    const Strings &s = Strings::of();
    auto *body = new QWidget;
    progress_ = new KaldroCircularProgress;
    // Despite its name this holds the error text of a failed load; sync() shows it in place of the
    // progress circle.
    loading_ = plainText(QString(), bodyStyle(14, 400, problemInk), QStringLiteral("cashTypesError"));
    form_ = buildForm();
    resultView_ = buildResult();
    // The form and the result view are both made now and only shown or hidden later, so sync() can
    // rely on their widgets from its first call.
    Column{.spacing = 16, .items = {Cell{.item = progress_, .align = Qt::AlignHCenter}, loading_, form_, resultView_}}
        .attachTo(body);

    frame_ = new KaldroDialogFrame({.title = s.cashInAndOut(), .body = body, .onClose = [this] { closeWith(); }});
    if (frame_->closeButton()) addKey(frame_->closeButton(), QStringLiteral("closeCashOperation"));
    addKey(frame_, QStringLiteral("cashOperationDialog"));
    holdFrame(this, frame_);
}

QWidget *CashOperationDialog::buildForm() {
    const Strings &s = Strings::of();
    auto *form = new QWidget;

    training_ = new KaldroNotice(KaldroStatus::attention, s.trainingMode(), s.trainingOperation(), icons::school());
    addKey(training_, QStringLiteral("cashOperationTraining"));

    // These values are compared as they stand with the direction of the loaded types and of the
    // recorded operation, so they must keep the server's spelling.
    directionChoice_ =
        new KaldroSegmented({{QStringLiteral("OUT"), s.withdrawal(), QStringLiteral("cashDirection-OUT")},
                             {QStringLiteral("IN"), s.deposit(), QStringLiteral("cashDirection-IN")}},
                            direction_);
    addKey(directionChoice_, QStringLiteral("cashDirection"));
    directionChoice_->setOnChanged([this](const QVariant &value) { setDirection(value.toString()); });

    typesLabel_ = plainText(QString(), bodyStyle(14, 600, mutedInk), QStringLiteral("cashTypesLabel"));
    typeChips_ = new QWidget;
    typeChips_->setObjectName(QStringLiteral("cashTypes"));
    typeFlow_ = new KaldroFlowLayout(typeChips_, 8, 8);
    noTypes_ = plainText(s.noCashTypes(), bodyStyle(14, 400, mutedInk));

    chosen_ = new QWidget;
    category_ = plainText(QString(), bodyStyle(14, 600, nullptr), QStringLiteral("cashTypeCategory"));
    hint_ = plainText(QString(), bodyStyle(13, 400, mutedInk), QStringLiteral("cashTypeHint"));
    description_ = plainText(QString(), bodyStyle(14, 400, nullptr), QStringLiteral("cashTypeDescription"));

    amount_ = new CountField(s.amountTenge(), QStringLiteral("cashAmount"), QString());
    // The button at the bottom carries the typed amount in its label, so an edit has to redraw it.
    // The comment field needs no such link, because nothing on screen depends on its text.
    connect(amount_, &CountField::edited, this, &CashOperationDialog::sync);

    employeeButton_ = new KaldroButton(s.chooseEmployee(), KaldroButtonKind::secondary);
    employeeButton_->setIcon(icons::badge());
    addKey(employeeButton_, QStringLiteral("cashEmployee"));
    employeeButton_->setOnPressed([this] { fireAndForget(pickEmployee()); });

    sourceBlock_ = new QWidget;
    auto *sourceChips = new QWidget;
    sourceFlow_ = new KaldroFlowLayout(sourceChips, 8, 8);
    Column{.spacing = 8, .items = {plainText(s.cashFrom(), bodyStyle(14, 600, mutedInk)), sourceChips}}
        .attachTo(sourceBlock_);

    supplierButton_ = new KaldroButton(s.chooseSupplier(), KaldroButtonKind::secondary);
    supplierButton_->setIcon(icons::basket());
    addKey(supplierButton_, QStringLiteral("cashSupplier"));
    supplierButton_->setOnPressed([this] { fireAndForget(pickSupplier()); });
    obligationBlock_ = new QWidget;
    auto *obligationChips = new QWidget;
    obligationFlow_ = new KaldroFlowLayout(obligationChips, 8, 8);
    Column{.spacing = 8, .items = {plainText(s.payObligation(), bodyStyle(14, 600, mutedInk)), obligationChips}}
        .attachTo(obligationBlock_);

    comment_ = new DialogField({.key = QStringLiteral("cashComment"),
                                .label = s.comment(),
                                .maxLength = kCommentMax,
                                .counter = true,
                                .minLines = 1,
                                .maxLines = 3});

    photoLine_ = plainText(QString(), bodyStyle(13, 400, mutedInk), QStringLiteral("cashPhotoFirstHint"));
    // The handlers of this button and of postButton_ are not set here: sync() gives and takes them
    // away as the dialog becomes free or busy.
    photoButton_ = new KaldroButton(s.attachPhoto(), KaldroButtonKind::secondary);
    photoButton_->setMinimumHeight(48);
    addKey(photoButton_, QStringLiteral("pickCashPhoto"));

    postButton_ = new KaldroButton(QString(), KaldroButtonKind::main);
    postButton_->setMinimumHeight(int(kPostHeight));
    postButton_->setExpand(true);
    addKey(postButton_, QStringLiteral("postCashOperation"));
    // Whatever makes sense only for a chosen type sits in chosen_, so one visibility switch in
    // sync() covers it.
    Column{.spacing = 12,
           .items = {category_, hint_, description_, amount_, employeeButton_, sourceBlock_, supplierButton_,
                     obligationBlock_, comment_, photoLine_, photoButton_, postButton_}}
        .attachTo(chosen_);
    Column{.spacing = 14, .items = {training_, directionChoice_, typesLabel_, typeChips_, noTypes_, chosen_}}
        .attachTo(form);
    return form;
}

QWidget *CashOperationDialog::buildResult() {
    const Strings &s = Strings::of();
    auto *view = new QWidget;
    // the notice is made when the result is known: its look follows the operation
    photoAsked_ = new QWidget;
    Column{.spacing = 8,
           .items = {plainText(s.photoAskedLater(), bodyStyle(14, 400, nullptr), QStringLiteral("cashPhotoAsked"))}}
        .attachTo(photoAsked_);
    print_ = new KaldroButton(s.printCashSlip(), KaldroButtonKind::secondary);
    print_->setIcon(icons::print());
    addKey(print_, QStringLiteral("printCashSlip"));
    print_->setOnPressed([this] { fireAndForget(printSlip()); });
    auto *ok = new KaldroButton(s.common().done(), KaldroButtonKind::main);
    ok->setMinimumHeight(int(kDoneHeight));
    ok->setExpand(true);
    addKey(ok, QStringLiteral("cashOperationOk"));
    ok->setOnPressed([this] { closeWith(); });
    Column{.spacing = 14, .items = {photoAsked_, print_, ok}}.attachTo(view);
    return view;
}

// ---- state on screen ----

void CashOperationDialog::syncTypes() {
    // Before the types are loaded this is an empty list, not an error. Types of the other
    // direction are left out, so changing the direction rebuilds the chips.
    QList<std::pair<QString, QString>> entries;
    for (const CashOperationType &t : types_.value_or(QList<CashOperationType>()))
        if (t.direction == direction_) entries.append({t.id, t.name});
    reconcileChips(typeList_, typeFlow_, typeChips_, entries, QStringLiteral("cashType-"),
                   [this](const QString &id) { choose(id); });
    // The selection is set on every pass, also when the chips were kept. A chosen type with id 7,
    // for example, marks the chip keyed cashType-7 and unmarks the others.
    for (TillChip *chip : std::as_const(typeList_))
        chip->setSelected(type_ && chip->objectName() == QStringLiteral("cashType-") + type_->id);
    typeChips_->setVisible(!entries.isEmpty());
    noTypes_->setVisible(entries.isEmpty());
}

void CashOperationDialog::syncChoices() {
    QList<std::pair<QString, QString>> sources;
    for (const QJsonObject &source : std::as_const(sources_)) {
        // The sources are raw JSON whose id may be a string or a number; going through QVariant
        // gives the same text for 7 and "7". A missing name becomes an empty label.
        const QJsonValue name = source.value(u"name");
        sources.append({source.value(u"id").toVariant().toString(),
                        name.isString() ? name.toString() : name.toVariant().toString()});
    }
    reconcileChips(sourceList_, sourceFlow_, sourceBlock_, sources, QStringLiteral("cashSource-"),
                   [this](const QString &id) { chooseSource(id); });
    for (TillChip *chip : std::as_const(sourceList_))
        chip->setSelected(sourceId_ && chip->objectName() == QStringLiteral("cashSource-") + *sourceId_);

    QList<std::pair<QString, QString>> obligations;
    // The remaining sum is part of the label, so an obligation whose remainder changed gets a new
    // chip even though its id is the same.
    for (const SupplierObligation &o : std::as_const(obligations_))
        obligations.append({o.id, o.title + QStringLiteral(" \u00B7 ") + o.remaining.format()});
    reconcileChips(obligationList_, obligationFlow_, obligationBlock_, obligations, QStringLiteral("obligation-"),
                   [this](const QString &id) { chooseObligation(id); });
    for (TillChip *chip : std::as_const(obligationList_))
        chip->setSelected(obligationId_ && chip->objectName() == QStringLiteral("obligation-") + *obligationId_);
}

void CashOperationDialog::syncResult() {
    const Strings &s = Strings::of();
    // Needs result_ to be set; sync() calls this only then.
    const CashOperation &op = *result_;
    const bool out = op.direction == u"OUT";
    frame_->setTitle(op.training ? (out ? s.trainingWithdrawal() : s.trainingDeposit())
                                 : (out ? s.withdrawalDone() : s.depositDone()));
    QStringList title;
    if (op.number) title << s.cashOperationNo(int(*op.number));
    // The amount is positive in both directions, since post() refuses zero and less, so the sign
    // has to come from the direction.
    title << op.typeName << (out ? QStringLiteral("\u2212") : QStringLiteral("+")) + op.amount.format();
    // A training operation is told first that nothing changed, whatever else it carries. Otherwise
    // the new till balance is named when the server gave one.
    const QString text = op.training      ? s.trainingNothingChanged()
                         : op.tillBalance ? s.tillNowFix(op.tillBalance->format())
                                          : s.fixByReversal();
    // the notice is made again only when the operation itself changed (a photo attached)
    const QString shape = op.id + u':' + QString::number(op.photoCount) + u':' + title.join(u'|') + text;
    // The photo count is part of the shape because a photo may change nothing in the title or
    // text: for id 5 the key goes from 5:0 to 5:1 and the notice is made again.
    if (shape != resultShape_) {
        resultShape_ = shape;
        delete done_;
        done_ = new KaldroNotice(op.training ? KaldroStatus::attention : KaldroStatus::success,
                                 title.join(QStringLiteral(" \u00B7 ")), text,
                                 op.training ? icons::school() : KaldroIcon::check());
        addKey(done_, QStringLiteral("cashOperationDone"));
        // Position 0 keeps the notice above the photo request and the buttons each time it is
        // remade. The cast holds only as long as Column attaches a box layout to the view.
        static_cast<QBoxLayout *>(resultView_->layout())->insertWidget(0, done_);
    }

    const bool askPhoto = !op.training && op.lacksPhoto();
    photoAsked_->setVisible(askPhoto);
    // sync() may run many times over one result, so the button is looked for before another is
    // added. Its callback replaces result_, which means closing the dialog returns the operation
    // with its photo. The sync() that follows may hide this block but does not delete the button
    // whose callback is running.
    if (askPhoto && !photoAsked_->findChild<AttachCashPhotoButton *>()) {
        auto *attach = new AttachCashPhotoButton(controller_, op, [this](CashOperation updated) {
            result_ = std::move(updated);
            sync();
        });
        photoAsked_->layout()->addWidget(attach);
    }
    print_->setVisible(controller_ && controller_->catalogue().cashSlipPrint() && !op.training);
}

void CashOperationDialog::sync() {
    const Strings &s = Strings::of();
    const bool loaded = types_.has_value();
    // Exactly one of the four parts is visible: the result if there is one, else the form once the
    // types are loaded, else the error, else the progress circle.
    progress_->setVisible(!loaded && !loadError_ && !result_);
    loading_->setVisible(!loaded && loadError_ && !result_);
    if (loadError_) loading_->setText(errorMessage(loadError_, s));
    form_->setVisible(loaded && !result_);
    resultView_->setVisible(result_.has_value());
    if (result_) {
        syncResult();
        return;
    }
    // The order of the early returns matters: below this point types_ is needed, and after the
    // next one type_ is read without a check.
    if (!loaded) return;

    training_->setVisible(controller_ && controller_->training());
    directionChoice_->setSelected(direction_);
    typesLabel_->setText(direction_ == u"IN" ? s.cashSourceLabel() : s.cashKindLabel());
    syncTypes();
    chosen_->setVisible(type_.has_value());
    if (!type_) return;

    const CashOperationType &t = *type_;
    // The category line is for withdrawals alone. The same condition, turned round, decides below
    // whether the hint names the place instead, so the two do not both appear.
    category_->setVisible(t.out() && t.categoryName);
    if (t.categoryName) category_->setText(s.cashCategoryAuto(*t.categoryName));
    QStringList rules;
    if (!t.where(s).isEmpty() && (!t.out() || !t.categoryName)) rules << t.where(s);
    if (t.amountLimit) rules << s.limitIs(t.amountLimit->format());
    if (t.approvalRequired) rules << s.approvalNeededHint();
    hint_->setText(rules.join(QStringLiteral(" \u00B7 ")));
    description_->setVisible(t.description.has_value());
    if (t.description) description_->setText(*t.description);

    // While busy, the photo and post buttons get an empty handler. A dialog without a controller
    // counts as busy for good.
    const bool busy = !controller_ || controller_->busy() || posting_;
    employeeButton_->setVisible(t.counterpartyKind == u"EMPLOYEE");
    employeeButton_->setLabel(employee_ ? s.employeeIs(employee_->fullName) : s.chooseEmployee());
    // Stays hidden until loadSources() has brought something to choose from, so a type that allows
    // a source can still be posted without one.
    sourceBlock_->setVisible(t.sourceChoice && !sources_.isEmpty());
    supplierButton_->setVisible(t.counterpartyKind == u"SUPPLIER");
    supplierButton_->setLabel(supplier_ ? s.supplierIs(supplier_->name) : s.chooseSupplier());
    obligationBlock_->setVisible(t.counterpartyKind == u"SUPPLIER" && !obligations_.isEmpty());
    syncChoices();
    comment_->setLabel(t.commentRequired ? s.commentRequired() : s.comment());

    photoLine_->setVisible(t.photoMandatory);
    photoButton_->setVisible(t.photoMandatory);
    photoLine_->setText(photo_ ? s.photoChosen() : s.photoFirstHint());
    photoButton_->setLabel(photo_ ? s.photoReplace() : s.attachPhoto());
    photoButton_->setIcon(photo_ ? KaldroIcon::check() : KaldroIcon::add());
    photoButton_->setOnPressed(busy ? std::function<void()>() : [this] { fireAndForget(pickPhoto()); });

    const std::optional<Money> amount = amount_->value();
    // An empty or unreadable field gives no amount here, and the button label is then made without
    // one.
    const std::optional<QString> typed = amount ? std::optional<QString>(amount->format()) : std::nullopt;
    postButton_->setLabel(t.out() ? s.withdrawAmount(typed) : s.depositAmount(typed));
    postButton_->setOnPressed(busy ? std::function<void()>() : [this] { fireAndForget(post()); });
}

// ---- choices ----

QCoro::Task<void> CashOperationDialog::load() {
    if (!controller_) co_return;
    // The dialog may be deleted while the request is under way, so the pointer is checked after
    // the await before any member is touched.
    const QPointer<CashOperationDialog> self(this);
    std::optional<QList<CashOperationType>> list;
    std::exception_ptr failure;
    // Caught here rather than through guard(), because a first load that fails is shown inside the
    // dialog in place of the form.
    try {
        list = co_await controller_->cash().cashOperationTypes();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown()) co_return;
    if (list) {
        types_ = std::move(list);
        // On a reload the chosen type is found again by id, so that its new rules, such as a photo
        // now being mandatory, take effect with the entered fields kept. If the type is no longer
        // in the list the choice is dropped.
        if (type_) {
            const QString id = type_->id;
            type_.reset();
            for (const CashOperationType &t : std::as_const(*types_))
                if (t.id == id) type_ = t;
        }
    } else if (!types_) {
        // a later reload that fails keeps the list it had
        loadError_ = failure;
    }
    sync();
}

void CashOperationDialog::setDirection(const QString &direction) {
    // Ignored while an operation is being sent, as the reply belongs to the type that was posted.
    if (posting_ || direction == direction_) return;
    direction_ = direction;
    // A type belongs to one direction, so the choice cannot outlive the change, and what follows
    // is a new operation with a new attempt.
    type_.reset();
    attempt_->renew();
    sync();
}

void CashOperationDialog::choose(const QString &typeId) {
    if (posting_ || !types_) return;
    for (const CashOperationType &t : std::as_const(*types_))
        if (t.id == typeId && t.direction == direction_) type_ = t;
    // An id that is not in the list for this direction leaves the earlier choice and its fields as
    // they were.
    if (!type_ || type_->id != typeId) return;
    // Counterparty, source and photo belong to the type they were picked for and start empty
    // again, also when the same chip is tapped twice. The amount and the comment stay.
    employee_.reset();
    supplier_.reset();
    obligationId_.reset();
    photo_.reset();
    photoId_.reset();
    sourceId_.reset();
    obligations_.clear();
    sources_.clear();
    attempt_->renew();
    sync();
    if (route_) route_->setInitialFocus(amount_->edit());
    amount_->edit()->setFocus();
    if (type_->sourceChoice) fireAndForget(loadSources());
}

QCoro::Task<void> CashOperationDialog::loadSources() {
    const QPointer<CashOperationDialog> self(this);
    const std::optional<QList<QJsonObject>> list = co_await guard(this, controller_->cash().cashSources());
    // A reply that comes after another type was chosen still fills sources_, but sync() shows the
    // block only for a type with a choice of source.
    if (!self || !shown() || !list) co_return;
    sources_ = *list;
    sync();
}

void CashOperationDialog::chooseSource(const QString &id) {
    // A second tap on the same chip takes the choice back; the source is optional and post() does
    // not ask for it.
    if (sourceId_ == id)
        sourceId_.reset();
    else
        sourceId_ = id;
    sync();
}

void CashOperationDialog::chooseObligation(const QString &id) {
    if (obligationId_ == id) {
        obligationId_.reset();
        sync();
        return;
    }
    obligationId_ = id;
    // The remaining sum is filled in only when no amount is there: with 12000 left, an empty field
    // becomes 12000 while a typed 5000 stays, which allows paying in part. Taking the choice back
    // leaves the amount alone.
    for (const SupplierObligation &o : std::as_const(obligations_))
        if (o.id == id && !amount_->value()) amount_->edit()->setText(o.remaining.format(false));
    sync();
}

QCoro::Task<void> CashOperationDialog::pickEmployee() {
    const QPointer<CashOperationDialog> self(this);
    // The namespace is needed, because inside the class the plain name means this method. Closing
    // the picker without a choice keeps the earlier employee.
    const std::optional<TillEmployee> picked =
        co_await tolvu::pickEmployee(this, controller_, Strings::of().toWhomWeGive());
    if (!self || !shown() || !picked) co_return;
    employee_ = picked;
    sync();
}

QCoro::Task<void> CashOperationDialog::pickSupplier() {
    const QPointer<CashOperationDialog> self(this);
    const std::optional<TillSupplier> picked = co_await tolvu::pickSupplier(this, controller_, false);
    if (!self || !shown() || !picked) co_return;
    supplier_ = picked;
    // The old supplier's obligations are cleared and redrawn before the request, so they cannot be
    // chosen for the new supplier while the reply is awaited. If the request brings nothing, the
    // supplier stays chosen and can be paid without an obligation.
    obligationId_.reset();
    obligations_.clear();
    sync();
    const std::optional<QList<SupplierObligation>> list =
        co_await guard(this, controller_->cash().supplierObligations(picked->id));
    if (!self || !shown() || !list) co_return;
    obligations_ = *list;
    sync();
}

QCoro::Task<void> CashOperationDialog::pickPhoto() {
    const QPointer<CashOperationDialog> self(this);
    std::optional<CashPhoto> picked = co_await cashPhotoPicker(this);
    if (!self || !shown() || !picked) co_return;
    photo_ = std::move(picked);
    // The id belongs to the photo sent before; without this reset post() would skip the upload and
    // attach the old picture.
    photoId_.reset();
    sync();
}

// ---- posting ----

QStringList CashOperationDialog::identity(const CashArea::CashOperationDraft &d) const {
    // These values tell one operation from another, each at a fixed place and empty when absent.
    // The photo id and the approval are left out, so sending again with an approval in the same
    // session counts as the same operation. The comment is trimmed, so a trailing space makes no
    // difference.
    const std::optional<QString> session = controller_ ? controller_->till().tillSessionId() : std::nullopt;
    return {session.value_or(QString()),
            d.typeId,
            d.amount.toApi(),
            d.employeeId.value_or(QString()),
            d.supplierId.value_or(QString()),
            d.obligationId.value_or(QString()),
            d.sourceAccountId.value_or(QString()),
            d.comment.trimmed()};
}

CashArea::CashOperationDraft CashOperationDialog::draft(Money amount) const {
    // Needs a chosen type. The attempt set here is provisional: create() overwrites it with the id
    // that attempt_ hands to its callback.
    CashArea::CashOperationDraft d;
    d.attempt = attempt_->current();
    d.typeId = type_->id;
    d.amount = amount;
    if (employee_) d.employeeId = employee_->id;
    if (supplier_) d.supplierId = supplier_->id;
    d.obligationId = obligationId_;
    d.comment = comment_->text();
    d.photoId = photoId_;
    d.sourceAccountId = sourceId_;
    return d;
}

QCoro::Task<CashOperation> CashOperationDialog::create(CashArea::CashOperationDraft sent) {
    QPointer<PosController> controller = controller_;
    // The call holds a guarded pointer to the controller and its own copy of the draft, not the
    // dialog, so it can still run after the dialog is gone.
    std::function<QCoro::Task<CashOperation>(QString)> start = [controller, sent](QString id) {
        if (!controller) throw StateError(QStringLiteral("the till is gone"));
        CashArea::CashOperationDraft under = sent;
        under.attempt = id;
        return controller->cash().createCashOperation(under);
    };
    std::function<CashOperation(const QJsonObject &)> read = [](const QJsonObject &o) {
        return CashOperation::fromJson(o);
    };
    return attempt_->send(this, controller.data(), identity(sent), std::move(start), std::move(read));
}

QCoro::Task<void> CashOperationDialog::post() {
    if (posting_ || !controller_ || !shown()) co_return;
    const Strings &s = Strings::of();
    const QPointer<CashOperationDialog> self(this);
    auto refuse = [this](const QString &text) { showError(this, userText(text)); };
    if (!type_) {
        refuse(s.chooseType());
        co_return;
    }
    // A copy, because type_ can be replaced or dropped by load() while this coroutine waits.
    const CashOperationType t = *type_;
    const std::optional<Money> amount = amount_->value();
    if (!amount || *amount <= Money(0)) {
        amount_->refuse(s.enterAmount());
        showFieldError(amount_->edit(), s.enterAmount());
        co_return;
    }
    // The limit itself is allowed: with a limit of 50000, exactly 50000 passes and anything above
    // is refused before it is sent.
    if (t.amountLimit && *amount > *t.amountLimit) {
        refuse(s.typeLimit(t.name, t.amountLimit->format()));
        co_return;
    }
    if (t.counterpartyKind == u"EMPLOYEE" && !employee_) {
        refuse(s.chooseEmployeeError());
        co_return;
    }
    if (t.counterpartyKind == u"SUPPLIER" && !supplier_) {
        refuse(s.chooseSupplierError());
        co_return;
    }
    // Spaces around the text do not count, so "  ab " has two characters and is refused.
    if (t.commentRequired && comment_->text().trimmed().size() < 3) {
        showFieldError(comment_->editor(), s.commentNeededFor(t.name));
        co_return;
    }
    if (t.photoMandatory && !photo_) {
        refuse(s.photoFirst());
        co_return;
    }

    // Set before the first await, so a second press, a change of direction or another type is
    // turned away until the outcome is known. It stays set through the approval as well.
    posting_ = true;
    sync();
    std::exception_ptr failure;
    try {
        // The id is kept in photoId_, so a retry after a failed create does not upload the same
        // photo again.
        if (t.photoMandatory && !photoId_) {
            const QString id = co_await controller_->cash().sendCashPhotoFirst(photo_->bytes, photo_->contentType);
            if (self) photoId_ = id;
        }
        // If the dialog was deleted during the upload, no operation is created.
        if (self) {
            const CashOperation made = co_await create(draft(*amount));
            if (self) result_ = made;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown()) co_return;
    if (failure) {
        const std::optional<QString> rule = ruleOf(failure);
        // The server wants a photo for a type that the dialog thought needed none, so the types
        // are loaded again and sync() offers the photo button if the new rules call for it.
        if (rule == u"CASH_PHOTO_REQUIRED") {
            showError(this, failure);
            co_await load();
            if (!self) co_return;
        } else if (rule == u"APPROVAL_REQUIRED") {
            co_await approve(*amount);
            if (!self) co_return;
        } else if (isRecorded(failure)) {
            // recorded, and the server did not say which: nothing more may go out here
            showInfo(this, s.operationRecorded());
            posting_ = false;
            closeWith();
            co_return;
        } else {
            // The form keeps its entries and the attempt is not renewed here, so pressing again
            // continues the same attempt.
            showError(this, failure);
        }
    }
    posting_ = false;
    sync();
}

// The approval dialog waits for this, and a failure of create() passes through to it. The
// operation goes to created_ and not to result_, so the form below does not turn into the result
// view while the approval dialog is still open.
QCoro::Task<void> CashOperationDialog::confirmWith(QPointer<CashOperationDialog> self,
                                                   CashArea::CashOperationDraft draft) {
    if (!self) co_return;
    const CashOperation made = co_await self->create(std::move(draft));
    if (self) self->created_ = made;
}

QCoro::Task<void> CashOperationDialog::approve(Money amount) {
    const Strings &s = Strings::of();
    const QPointer<CashOperationDialog> self(this);
    const CashOperationType t = *type_;
    const QString comment = comment_->text().trimmed();
    // Otherwise an operation left from an earlier approval could be taken for the outcome of this
    // one.
    created_.reset();
    // The request needs a reason even when the type asks for no comment. A comment of three
    // characters or more is used; a shorter one such as "ok" gives way to the type's name and the
    // amount.
    const QString reason = comment.size() >= 3 ? comment : t.name + QStringLiteral(" \u00B7 ") + amount.format();
    // The draft is fixed before the approval is asked for, so what goes out afterwards has the
    // same amount and type that the administrator was shown.
    const CashArea::CashOperationDraft base = draft(amount);
    QPointer<PosController> controller = controller_;
    ApprovalDialog::RequestCall request = [controller, typeId = t.id, amount, reason]() -> QCoro::Task<QString> {
        return controller->cash().requestCashApproval(typeId, amount, reason);
    };
    // This lambda is not a coroutine itself but calls the static confirmWith(), whose parameters
    // are copied into its own frame. A coroutine reading the captures would depend on the lambda
    // still existing after each wait.
    ApprovalDialog::ConfirmCall confirm = [self, base](Approval approval) -> QCoro::Task<void> {
        CashArea::CashOperationDraft withApproval = base;
        withApproval.approval = std::move(approval);
        return confirmWith(self, std::move(withApproval));
    };
    const std::optional<bool> approved =
        co_await ApprovalDialog::show(this, controller_, std::move(request), std::move(confirm), s.adminConfirmsCash(),
                                      s.cashWhat(t.out(), amount.format(), t.name));
    if (!self || !shown()) co_return;
    // Both are needed: the dialog must report approval and the create must have returned an
    // operation. Otherwise post() goes back to the form with its entries kept.
    if (approved && *approved && created_) result_ = created_;
}

QCoro::Task<void> CashOperationDialog::printSlip() {
    if (!result_ || !controller_) co_return;
    const QPointer<CashOperationDialog> self(this);
    const std::optional<PrintResult> printed = co_await guard(this, controller_->cash().printCashSlip(result_->id));
    // Without a print result there is nothing to report, and the result view stays as it is, so
    // the slip can be tried again.
    if (!self || !shown() || !printed) co_return;
    showInfo(this, printed->message);
}

// ---- the entry ----

QCoro::Task<std::optional<CashOperation>> runCashInOut(QWidget *screen, PosController *controller) {
    // The result view has already told the cashier the outcome, so the entry only passes on what
    // closeWith() popped.
    co_return co_await CashOperationDialog::show(screen, controller);
}

}  // namespace tolvu
