/*
 * Shows orders that were never placed and lets the cashier continue or delete them. The sheet
 * compares the controller's parked list with the rows it already shows, makes them again when
 * something differs, and renews the tap handlers on every pass. A tap starts a coroutine that may
 * outlive the sheet, so each one keeps guarded pointers and looks at them again after a wait.
 * Deleting asks for confirmation first unless the draft is empty. The bar at the end stands apart
 * from the sheet and shows whatever draft and line count its owner hands it.
 */
#include "till/ui/order_entry/parked_drafts.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_sheet.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace tolvu {

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroRoute;
using kaldro::KaldroText;
using kaldro::ThemeData;
using namespace kaldro::layouting;
namespace layouting = kaldro::layouting;

bool isEmptyDraft(const OrderSummary &draft) {
    // A phone or order number that is present but blank counts as absent. The result matters
    // beyond the wording: remove() deletes an empty draft without asking, so anything worth
    // keeping has to be tested here.
    const bool phone = draft.customerPhone && !draft.customerPhone->isEmpty();
    const bool aggregatorNo = draft.aggregatorOrder && draft.aggregatorOrder->aggregatorOrderNo &&
                              !draft.aggregatorOrder->aggregatorOrderNo->isEmpty();
    return draft.itemCount == 0 && !phone && !aggregatorNo;
}

QString draftContentsText(const QString &orderType, int count, Money total) {
    const Strings &s = Strings::of();
    return s.draftContents(s.orderType(orderType), count, noBreak(total.format()));
}

namespace {

// An outlined control in the problem colour: a short text, or a square with the delete icon.
class ProblemButton final : public kaldro::KaldroPressable {
public:
    ProblemButton(const QString &label, double height, QWidget *parent = nullptr)
        : KaldroPressable(parent), label_(label), height_(height) {
        // A press must not take the keyboard focus away from the widget that has it.
        setFocusPolicy(Qt::NoFocus);
        setBorderRadius(12);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Without a label the button is a square, 44 by 44 for a height of 44. With one, the text
    // width is rounded up and gets 16 px on either side: 50.2 px of text gives 51 + 32 = 83.
    QSize sizeHint() const override {
        if (label_.isEmpty()) return QSize(int(height_), int(height_));
        const auto style = ThemeData::of(this)->type.labelLarge.withWeight(600);
        return QSize(int(std::ceil(textWidth(this, label_, style))) + 32, int(height_));
    }
    // Together with the fixed size policy this makes the wrapping text beside the button give way
    // in a narrow row, not the button.
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintContent(QPainter &p) override {
        const auto data = ThemeData::of(this);
        QColor ink = data->kaldro.problem.foreground;
        // The fade goes into the ink itself, so the outline and the label or icon dim together.
        if (!isActive()) ink.setAlphaF(0.38);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 0.75 is half the 1.5 px stroke, so that the outline is not cut at the
        // widget's edge.
        kaldro::paintBox(p, QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), Qt::transparent, 12,
                         kaldro::Border{.width = 1.5, .color = ink});
        if (label_.isEmpty()) {
            const double icon = 22;
            icons::deleteOutline().paint(p, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon), ink);
            return;
        }
        p.setPen(ink);
        p.setFont(data->type.labelLarge.withWeight(600).font(kaldro::uiScale(this)));
        p.drawText(rect(), Qt::AlignCenter, label_);
    }

private:
    QString label_;
    double height_;
};

// What a row shows; a row is made again only when this changes.
QString rowSignature(const OrderSummary &d) {
    // The separator keeps neighbouring fields from running together: number 1 with count 12 must
    // not read like number 11 with count 2. A missing phone and a blank one give the same
    // signature, which is right because isEmptyDraft() treats them alike. The phone is not printed
    // in the row, but it decides which kind of row is made.
    return QStringList{d.id, QString::number(d.number), d.orderType, d.total.toApi(), QString::number(d.itemCount),
                       d.customerPhone.value_or(QString()),
                       d.aggregatorOrder ? d.aggregatorOrder->aggregatorOrderNo.value_or(QString()) : QString(),
                       d.createdAt.toString(Qt::ISODate)}
        .join(u'\x1f');
}

// Builds the dialog's frame. The two buttons answer by popping the route with false or true, which
// confirmDeleteDraft() receives as its result.
QWidget *confirmContent(KaldroRoute *route, const OrderSummary &draft) {
    const Strings &s = Strings::of();
    auto *body = new QWidget;
    QString bold = draftContentsText(draft.orderType, int(draft.itemCount), draft.total);
    if (draft.customerPhone && !draft.customerPhone->isEmpty()) bold += QStringLiteral(" \u00B7 ") + *draft.customerPhone;
    auto *contents = new KaldroText(bold, [](const ThemeData &d) { return d.type.bodyLarge.withWeight(600); });
    contents->setWordWrap(true);
    kaldro::addKey(contents, QStringLiteral("deleteDraftContents"));
    auto *text = new KaldroText(s.deleteDraftText(), [](const ThemeData &d) {
        return d.type.bodyMedium.withColor(d.kaldro.neutrals.secondary);
    });
    text->setWordWrap(true);
    Column{.spacing = 12, .items = {contents, text}}.attachTo(body);

    auto *keep = new KaldroButton(s.keepDraft(), KaldroButtonKind::secondary);
    kaldro::addKey(keep, QStringLiteral("keepDraft"));
    keep->setOnPressed([route] { route->pop(false); });
    auto *remove = new KaldroButton(s.deleteDraft(), KaldroButtonKind::danger);
    remove->setIcon(icons::deleteOutline());
    kaldro::addKey(remove, QStringLiteral("confirmDeleteDraft"));
    remove->setOnPressed([route] { route->pop(true); });
    auto *frame = new kaldro::KaldroDialogFrame({.title = s.deleteDraftTitle(int(draft.number)),
                                                 .body = body,
                                                 .titleSize = 20,
                                                 .footer = new kaldro::KaldroButtonRow({keep, remove})});
    kaldro::addKey(frame, QStringLiteral("deleteDraftDialog"));
    return frame;
}

}  // namespace

// The summary is taken by value and copied into the builder, because the parked list it came from
// can change while the dialog is open.
QCoro::Task<bool> confirmDeleteDraft(QWidget *context, OrderSummary summary) {
    kaldro::RouteBuilder builder = [summary](KaldroRoute *route) { return confirmContent(route, summary); };
    const std::optional<bool> answer = co_await kaldro::showKaldroDialog<bool>(context, builder, true, 480);
    // A dialog that ends without an answer counts as keeping the draft.
    co_return answer.value_or(false);
}

QCoro::Task<void> showParkedDrafts(QWidget *context, PosController *controller, bool computerMode) {
    // The builder gets a guarded pointer, so a context that is gone by the time the sheet is built
    // arrives as null and not as a dangling address.
    const QPointer<QWidget> shown(context);
    kaldro::RouteBuilder builder = [shown, controller, computerMode](KaldroRoute *route) {
        return new ParkedDrafts(route, shown.data(), controller, computerMode);
    };
    co_await kaldro::openKaldroSheet(context, builder, computerMode);
}

// ---- the sheet ----

struct ParkedDrafts::Row {
    // The rowSignature() the row was made from; an empty one matches no draft and forces the rows
    // to be made again.
    QString signature;
    // Owned by the sheet's content as its Qt parent, while this record belongs to shown_ and is
    // deleted by hand.
    QWidget *box;
    // Stays null for an empty draft, which has nothing to continue; sync() tests it before setting
    // a handler.
    kaldro::KaldroPressable *resume = nullptr;
    kaldro::KaldroPressable *remove = nullptr;
};

ParkedDrafts::ParkedDrafts(KaldroRoute *route, QWidget *context, PosController *controller, bool computerMode)
    : route_(route), context_(context), controller_(controller), computer_(computerMode) {
    kaldro::addKey(this, QStringLiteral("parkedList"));
    content_ = new QWidget;
    title_ = new KaldroText([](const ThemeData &d) { return d.type.titleLarge.withWeight(700); });
    title_->setWordWrap(true);
    subtitle_ = new KaldroText([](const ThemeData &d) { return d.type.bodyMedium.withColor(d.kaldro.neutrals.secondary); });
    subtitle_->setWordWrap(true);
    // The rows get a layout of their own inside the content's column, so sync() can append boxes
    // without touching the titles above or the stretch below.
    rows_ = Column{}.build();
    Column{.margins = Margins::symmetric(20, 16), .items = {title_, Space{2}, subtitle_, Space{8}, rows_, Stretch{1}}}
        .attachTo(content_);
    auto *area = kaldro::kaldroScrollArea(content_, this);
    // The content has to follow the width of the view, otherwise the wrapped lines would not
    // reflow when the sheet changes its width.
    area->setWidgetResizable(true);
    Column{.items = {area}}.attachTo(this);
    kaldro::followTexts(this, [this] {
        title_->setText(Strings::of().parkedTitle());
        subtitle_->setText(Strings::of().parkedSubtitle());
        // the rows' texts are made with the rows
        for (Row *row : shown_) row->signature.clear();
        // The cleared signatures can't equal a real one, which always holds separators, so this
        // call makes each row again in the new language. It leaves the list alone if there are no
        // rows yet and none are parked.
        sync();
    });
    // sync() reads the parked list, busy() and the order's syncing(), hence the connections to the
    // drafts, the controller and the order. Without a controller the sheet shows its titles and no
    // rows.
    if (controller_) {
        connect(controller_, &PosCore::sharedChanged, this, &ParkedDrafts::sync);
        connect(&controller_->drafts(), &DraftsArea::changed, this, &ParkedDrafts::sync);
        connect(&controller_->order(), &OrderArea::changed, this, &ParkedDrafts::sync);
    }
}

// the row widgets are children; the records of them are not
ParkedDrafts::~ParkedDrafts() { qDeleteAll(shown_); }

// Measures the content inside the scroll area and not the area itself, so a parent that follows
// this height can show the rows without scrolling.
int ParkedDrafts::heightForWidth(int width) const { return content_->layout()->totalHeightForWidth(width); }

// False as soon as the route is closing, even while this widget still exists. remove() asks after
// each wait, so that it neither deletes nor reports on behalf of a sheet the cashier has left.
bool ParkedDrafts::open() const { return route_ && !route_->isClosing(); }

// Works in two steps: the row widgets are replaced if the list differs from what is shown, then
// the tap handlers are set for the present busy state. The second step runs even when the rows
// stay, because the busy state changes far more often than the list.
void ParkedDrafts::sync() {
    if (!controller_) return;
    const Strings &s = Strings::of();
    const QList<OrderSummary> &parked = controller_->drafts().parked();
    bool same = parked.size() == shown_.size();
    // The loop stops at the first difference and does not start when the sizes differ, so shown_
    // is never read past its end.
    for (qsizetype i = 0; same && i < parked.size(); ++i) same = shown_[i]->signature == rowSignature(parked[i]);
    if (!same) {
        for (Row *row : shown_) {
            // Losing its parent takes the box out of the layout at once, while its deletion waits
            // for the event loop. This pass may have been set off from a button inside that very
            // box.
            row->box->setParent(nullptr);
            row->box->deleteLater();
            delete row;
        }
        shown_.clear();
        // Both buttons get the same height: 44 in the computer arrangement, 56 for touch.
        const int h = int(controlHeight());
        for (const OrderSummary &draft : parked) {
            auto *row = new Row{rowSignature(draft), new QWidget(content_)};
            auto *divider = new kaldro::KaldroBox(
                [](const ThemeData &d) { return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.line}; });
            divider->setFixedHeight(1);
            // One flag decides the whole row: an empty draft gets a dimmed line without amount and
            // a delete button with a word, any other a continue button and the delete icon with a
            // tooltip.
            const bool empty = isEmptyDraft(draft);
            const QString time = hhmm(draft.createdAt.toLocalTime());
            auto *text = new KaldroText(
                empty ? s.parkedEmptyLine(int(draft.number), time)
                      : s.parkedDraftLine(int(draft.number), int(draft.itemCount), noBreak(draft.total.format()), time),
                [empty](const ThemeData &d) {
                    const auto style = d.type.bodyLarge.withWeight(600);
                    return empty ? style.withColor(d.kaldro.neutrals.secondary) : style;
                });
            text->setWordWrap(true);
            kaldro::addKey(text, QStringLiteral("parkedLine-") + draft.id);
            if (!empty) {
                auto *resume = new KaldroButton(s.continueDraft(), KaldroButtonKind::main);
                resume->setFocusPolicy(Qt::NoFocus);
                resume->setFixedHeight(h);
                resume->setCompact(true);
                kaldro::addKey(resume, QStringLiteral("parked-") + draft.id);
                row->resume = resume;
            }
            auto *remove = new ProblemButton(empty ? s.deleteShort() : QString(), h);
            if (!empty) remove->setToolTip(s.deleteDraft());
            kaldro::addKey(remove, QStringLiteral("deleteParked-") + draft.id);
            row->remove = remove;
            // Inside this class Row means the nested record, so the layout's Row has to be named
            // with its namespace.
            Column{.items = {divider, layouting::Row{.spacing = 8,
                                                     .margins = {.top = 10, .bottom = 10},
                                                     .items = {Cell{.item = text, .stretch = 1},
                                                               Cell{.item = row->resume, .align = Qt::AlignVCenter},
                                                               Cell{.item = remove, .align = Qt::AlignVCenter}}}}}
                .attachTo(row->box);
            rows_->addWidget(row->box);
            shown_.append(row);
        }
        // The number of rows or their wrapping may have changed, so the parent layout must ask for
        // the height again.
        updateGeometry();
        if (route_) route_->update();
    }
    // While the controller is busy or the order is syncing, the buttons get an empty handler, so a
    // tap can't start a second operation beside the running one.
    const bool free = !controller_->busy() && !controller_->order().syncing();
    for (qsizetype i = 0; i < shown_.size(); ++i) {
        // The index is valid in both lists: they either matched above or were just made equal. The
        // draft is copied because the handler may run after the parked list has changed.
        const OrderSummary draft = parked[i];
        const QPointer<ParkedDrafts> self(this);
        Row *row = shown_[i];
        if (row->resume)
            row->resume->setOnTap(free ? std::function<void()>([self, id = draft.id] {
                if (self) fireAndForget(self->resume(id));
            })
                                       : std::function<void()>());
        row->remove->setOnTap(free ? std::function<void()>([self, draft] {
            if (self) fireAndForget(self->remove(draft));
        })
                                   : std::function<void()>());
    }
}

// Closes the sheet before the draft is opened. Popping the route may end this widget's life, so
// the context and the controller are copied to locals first and no member is used after the pop.
QCoro::Task<void> ParkedDrafts::resume(QString id) {
    const QPointer<QWidget> context = context_;
    PosController *controller = controller_;
    if (route_) route_->pop();
    if (!controller) co_return;
    co_await guard(context.data(), controller->drafts().resumeDraft(id));
}

QCoro::Task<void> ParkedDrafts::remove(OrderSummary draft) {
    const QPointer<ParkedDrafts> self(this);
    const bool empty = isEmptyDraft(draft);
    if (!empty) {
        const bool confirmed = co_await confirmDeleteDraft(this, draft);
        if (!confirmed) co_return;
    }
    // The confirmation may have been open for long: the widget can be gone, the sheet closing or
    // the controller deleted, and in each case the draft is left as it is.
    if (!self || !self->open() || !self->controller_) co_return;
    PosController *controller = controller_;
    const QPointer<QWidget> context = context_;
    // Messages go to the screen under the sheet, or to the sheet itself if that screen no longer
    // exists.
    QWidget *shownOn = context ? context.data() : this;
    const bool deleted = co_await guard(shownOn, controller->drafts().deleteDraft(draft.id));
    if (!deleted || !self || !self->open()) co_return;
    const Strings &s = Strings::of();
    showInfo(context ? context.data() : this, empty ? s.emptyDraftDeleted(int(draft.number)) : s.draftDeleted(int(draft.number)));
    // Looks at the controller's list after the deletion; once it is empty the sheet has nothing
    // left to offer and closes.
    if (controller->drafts().parked().isEmpty() && self->route_) self->route_->pop();
}

// ---- the bar ----

UnplacedDraftBar::UnplacedDraftBar(std::optional<Order> draft, int lineCount, std::function<void()> onBack,
                                   QWidget *parent)
    : QWidget(parent) {
    kaldro::addKey(this, QStringLiteral("unplacedDraft"));
    back_ = new KaldroButton(Strings::of().backToOrder(), KaldroButtonKind::main);
    back_->setCompact(true);
    back_->setFocusPolicy(Qt::NoFocus);
    kaldro::addKey(back_, QStringLiteral("backToOrder"));
    back_->setOnPressed(std::move(onBack));
    // The notice starts without title and text; setDraft() fills them, either at the end of this
    // constructor or when the owner first has a draft.
    notice_ = new kaldro::KaldroNotice(kaldro::KaldroStatus::attention, QString(), QString(), icons::errorOutline(), back_);
    Column{.margins = Margins::symmetric(16, 8), .items = {notice_}}.attachTo(this);
    // The button alone follows a change of language here. The title and text hold the draft's
    // data, which the bar doesn't keep, so they change with the next setDraft().
    kaldro::followTexts(this, [this] { back_->setLabel(Strings::of().backToOrder()); });
    if (draft) setDraft(*draft, lineCount);
}

// The line count comes from the caller and not from the draft, because the cart may hold a
// different number of lines than the order as last read.
void UnplacedDraftBar::setDraft(const Order &draft, int lineCount) {
    const Strings &s = Strings::of();
    notice_->setTitle(s.draftNotPlaced(int(draft.number)));
    notice_->setText(s.draftNotPlacedText(draftContentsText(draft.orderType, lineCount, draft.total)));
    back_->setLabel(s.backToOrder());
}

}  // namespace tolvu
