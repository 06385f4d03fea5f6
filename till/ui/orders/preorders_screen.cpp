/*
 * Shows the preorders as tappable cards below a head of starting-soon notices and day chips,
 * either as a page of its own or embedded in another screen. reload() asks the preorders area for
 * the list, the area's changed signal runs sync(), and sync() decides which parts are visible and
 * hands the lazy list a function that builds rows on demand. madeFrom_ holds the order ids the
 * present rows were made from. Day, width and language alter the rows without altering those ids,
 * so their handlers clear it before they call sync().
 */
#include "till/ui/orders/preorders_screen.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/state/preorders_area.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_field.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/order_entry/pos_slots.h"
#include "till/ui/orders/order_card.h"
#include "till/ui/orders/preorder_time_dialog.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QPainter>

#include <algorithm>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::addKey;

using kaldro::KaldroText;
using kaldro::ThemeData;

namespace {

// The window width, before scaling, under which a row puts the money beneath the texts. At a UI
// scale of 1.5 the limit is 720 pixels.
constexpr double kNarrowBelow = 480;
constexpr int kRowRadius = 16;

QString numberText(qint64 number) { return QStringLiteral("\u2116 ") + QString::number(number); }

// A calendar day of the chips, as today's or tomorrow's word or its day and month.
QString chipLabel(const QString &day) {
    // Text that is not an ISO date is shown as it came, so its chip still has a label. For a real
    // date, noon keeps the moment inside the day even in zones where a clock change skips
    // midnight.
    const QDate date = QDate::fromString(day, Qt::ISODate);
    if (!date.isValid()) return day;
    return dayLabel(QDateTime(date, QTime(12, 0), tillClock().timeZone()), Strings::of());
}

// Two pizzas with two modifiers read "2 × Pizza (olives, cheese)"; without modifiers the brackets
// are left out.
QString itemText(const PreorderItem &item) {
    QString out = QString::number(item.qty) + QStringLiteral(" \u00D7 ") + item.name;
    if (!item.modifiers.isEmpty()) out += QStringLiteral(" (") + item.modifiers.join(QStringLiteral(", ")) + u')';
    return out;
}

// Mouse events pass through the box and its children, so a tap on a text reaches the pressable row
// instead of stopping at the label.
QWidget *transparentBox(const kaldro::layouting::Column &column) {
    auto *box = new QWidget;
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    column.attachTo(box);
    return box;
}

}  // namespace

// One pass fills three lists with different rules. The days and the soon notices come from the
// whole list, so they do not shrink when a day is chosen; only shown follows the choice. A
// preorder without a day appears only while no day is chosen, and a training one gets no soon
// notice.
PreordersView preordersView(const QList<Preorder> &preorders, const std::optional<QString> &day) {
    PreordersView view;
    for (const Preorder &p : preorders) {
        if (p.day && !view.days.contains(*p.day)) view.days.append(*p.day);
        if (!day || p.day == day) view.shown.append(p);
        if (p.startsSoon && !p.training) view.soon.append(p);
    }
    // The days are ISO texts, year first, so sorting them as plain text puts them in calendar
    // order.
    std::sort(view.days.begin(), view.days.end());
    return view;
}

PreorderRowTexts preorderRowTexts(const Preorder &p) {
    const Strings &s = Strings::of();
    PreorderRowTexts out;
    const QDateTime promised = onTillClock(p.promisedAt);
    // A training order gets no ready time even when one is set, in keeping with its line below
    // that says it does not go to the kitchen.
    const std::optional<QString> ready = p.targetReadyAt && !p.training
                                             ? std::optional<QString>(hhmm(onTillClock(*p.targetReadyAt)))
                                             : std::nullopt;
    out.title = s.preorderLine(s.orderType(p.orderType), dayLabel(promised, s), hhmm(promised), ready);
    // Either sign is enough: a recorded release, or a status that has moved on from SCHEDULED.
    // Training is tested before this, so a training order with a release time is still described
    // as not going to the kitchen.
    const bool inKitchen = p.releasedAt.has_value() || p.status != u"SCHEDULED";
    if (p.training)
        out.lines.append(s.notToKitchen(s.orderStatus(p.status)));
    else if (inKitchen)
        out.lines.append(s.inKitchen(s.orderStatus(p.status)));
    else if (p.releaseAt)
        out.lines.append(s.releaseAt(hhmm(onTillClock(*p.releaseAt))));
    else
        out.lines.append(s.releaseUnknown());
    if (!p.items.isEmpty()) {
        QStringList items;
        for (const PreorderItem &item : p.items) items.append(itemText(item));
        out.lines.append(items.join(QStringLiteral(", ")));
    }
    QStringList guest{p.customerName.value_or(s.noGuestName())};
    if (p.customerPhone) guest.append(*p.customerPhone);
    if (p.source) guest.append(s.sourceFilter(*p.source));
    out.lines.append(guest.join(QStringLiteral(" \u00B7 ")));
    // Only a prepaid order with something left to pay is flagged. An amount due under another
    // payment timing adds no text here.
    if (p.paymentTiming == u"PREPAID" && p.due > Money::zero) out.unpaid = s.notPaidAmount(noBreak(p.due.format()));
    out.late = p.late;
    return out;
}

// ---- a row ----

PreorderRow::PreorderRow(const Preorder &p, bool narrow, QWidget *parent) : KaldroPressable(parent) {
    // The texts are worked out once, from the preorder given. A later change is shown by a new row
    // from the list's builder, not by altering this one.
    const Strings &s = Strings::of();
    setObjectName(QStringLiteral("preorder-") + p.orderId);
    setBorderRadius(kRowRadius);
    setAccessibleName(numberText(p.number));
    const PreorderRowTexts texts = preorderRowTexts(p);
    const auto attention = [](const ThemeData &d) { return d.kaldro.attention.foreground; };

    KaldroText *training = p.training ? plainText(s.training(), bodyStyle(13, 700, attention)) : nullptr;
    KaldroText *numberLine =
        plainText(numberText(p.number), [](const ThemeData &d) { return d.type.titleMedium.withWeight(700); });
    QWidget *numberBox = transparentBox(Column{.items = {training, numberLine}});
    if (p.training) numberBox->setObjectName(QStringLiteral("preorderTraining-") + QString::number(p.number));

    KaldroText *title = plainText(texts.title, bodyStyle(15, 600), QStringLiteral("preorderTitle-") + p.orderId);
    KaldroText *lines = plainText(texts.lines.join(u'\n'), bodyStyle(13, 400, mutedInk),
                                  QStringLiteral("preorderLines-") + p.orderId);
    QWidget *middle = transparentBox(Column{.spacing = 4, .items = {title, lines}});

    const Qt::Alignment end = narrow ? Qt::AlignLeft : Qt::AlignRight;
    KaldroText *total = plainText(noBreak(p.total.format()), [](const ThemeData &d) { return d.type.titleMedium.withWeight(700); });
    total->setWordWrap(false);
    total->setAlignment(end);
    std::vector<Item> money{total};
    // The total comes first, then up to two problem lines: the unpaid amount and the late mark. An
    // order that is both prepaid but unpaid and late shows both.
    for (const std::optional<QString> &line : {texts.unpaid, texts.late ? std::optional<QString>(s.late()) : std::nullopt}) {
        if (!line) continue;
        KaldroText *t = plainText(*line, bodyStyle(13, 600, problemInk));
        t->setAlignment(end);
        money.push_back(t);
    }
    // The box is named in both grid rows below, but their conditions exclude each other, so it is
    // placed once. Wide, it is the third column, centred in height; narrow, the empty cell skips
    // the number's column and puts it under the texts.
    QWidget *moneyBox = transparentBox(Column{.spacing = 2, .items = money});
    moneyBox->setObjectName(QStringLiteral("preorderMoney-") + p.orderId);
    // narrow: the money under the middle
    const Grid grid{.columnSpacing = 14,
                    .rowSpacing = 6,
                    .margins = {16, 4 + 10, 16, 4 + 10},
                    .columnStretch = {0, 1},
                    .rows = {{Cell{.item = numberBox, .align = Qt::AlignTop}, middle,
                              When{.shown = !narrow, .items = {Cell{.item = moneyBox, .align = Qt::AlignVCenter}}}},
                             {When{.shown = narrow, .items = {Empty{}, moneyBox}}}}};

    auto *card = new kaldro::KaldroBox([](const ThemeData &d) {
        return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.surface, .radius = kRowRadius,
                                       .border = {.width = 1, .color = d.kaldro.neutrals.line}};
    });
    // The card covers the pressable, so it has to let the mouse through as well, or the row would
    // not see the tap.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid.attachTo(card);
    setChild(card);
}

// ---- the screen ----

PreordersScreen::PreordersScreen(PosController &controller, bool embedded, QWidget *parent)
    : QWidget(parent), controller_(controller), area_(controller.preordersArea()), embedded_(embedded) {
    setObjectName(embedded ? QStringLiteral("preordersSection") : QStringLiteral("preordersPage"));
    // The widgets must exist before sync() touches them. The sync() at the end of the constructor
    // shows whatever the area already holds, before the first load is asked for.
    build();
    connect(&area_, &PreordersArea::changed, this, &PreordersScreen::sync);
    sync();
}

// The button comes without a parent, for the caller to place: build() puts it in the embedded
// heading, and openPreordersPage() offers it for the page's bar. There it sits outside this
// screen, so the press holds the screen weakly.
QWidget *PreordersScreen::pageAction() {
    auto *refresh = new kaldro::KaldroButton(QString(), kaldro::KaldroButtonKind::text);
    refresh->setObjectName(QStringLiteral("preordersRefresh"));
    refresh->setIcon(kaldro::KaldroIcon::refresh());
    kaldro::followTexts(refresh, [refresh] { refresh->setToolTip(Strings::of().refreshAction()); });
    QPointer<PreordersScreen> self(this);
    refresh->setOnPressed([self] {
        if (self) fireAndForget(self->reload());
    });
    return refresh;
}

void PreordersScreen::build() {
    // the parts made without a parent take this one at once, so the children keep their order
    std::vector<Item> heading;
    // Only the embedded form draws its own title and refresh button; as a page it leaves both to
    // the page around it.
    if (embedded_) {
        auto *title = new SayText([](const Strings &s) { return s.tabPreorders(); },
                                  [](const ThemeData &d) { return d.type.headlineSmall.withWeight(700); }, this);
        QWidget *refresh = pageAction();
        refresh->setParent(this);
        heading = {Row{.spacing = 8, .margins = {16, 0, 12, 0}, .items = {Cell{.item = title, .stretch = 1}, refresh}}};
    }
    failed_ = plainText(QString(), bodyStyle(15, 500, mutedInk), QStringLiteral("preordersFailed"));
    failed_->setAlignment(Qt::AlignCenter);
    failed_->setParent(this);
    progress_ = new kaldro::KaldroCircularProgress(this);
    empty_ = new SayText([](const Strings &s) { return s.noPreorders(); }, bodyStyle(15, 500, mutedInk), this);
    empty_->setObjectName(QStringLiteral("noPreorders"));
    empty_->setAlignment(Qt::AlignCenter);
    rows_ = new kaldro::KaldroLazyList(this);
    rows_->setObjectName(QStringLiteral("preorderRows"));
    rows_->setSpacing({.gap = 8, .top = 8, .bottom = 16, .side = 12});
    rows_->setEstimatedRowHeight(110);
    // The failure text, the progress ring, the empty note and the rows share one column and the
    // same stretch, so whichever sync() leaves visible fills the space.
    Column{.spacing = 8,
           .margins = {0, embedded_ ? 16 : 0, 0, 0},
           .items = {When{.items = heading}, Cell{.item = failed_, .stretch = 1},
                     Cell{.item = progress_, .stretch = 1, .align = Qt::AlignCenter}, Cell{.item = empty_, .stretch = 1},
                     Cell{.item = rows_, .stretch = 1}}}
        .attachTo(this);
    // The rows' texts are fixed once made, so a change of texts has to clear madeFrom_ or sync()
    // would keep the rows in the former language.
    kaldro::followTexts(this, [this] {
        madeFrom_.reset();
        sync();
    });
}

// A choice changes which preorders are shown but not the ids in the area's list, so without the
// reset sync() would return early and the former day would stay on screen.
void PreordersScreen::chooseDay(std::optional<QString> day) {
    if (day == day_) return;
    day_ = std::move(day);
    madeFrom_.reset();
    sync();
}

void PreordersScreen::sync() {
    const Strings &s = Strings::of();
    // Failure and list are judged separately: when the area has both, the message and the rows are
    // both visible. The progress ring appears only while there is neither, and so not during a
    // refresh that keeps the former list.
    const std::exception_ptr failure = area_.preordersFailure();
    const std::optional<QList<Preorder>> &list = area_.preorderList();
    failed_->setVisible(failure != nullptr);
    if (failure) failed_->setText(errorMessage(failure, s));
    progress_->setVisible(!failure && !list);
    empty_->setVisible(list && list->isEmpty());
    rows_->setVisible(list && !list->isEmpty());
    // With no rows to show, the memory of the last ones is dropped, so the next list with
    // preorders in it is built even if its ids are the same as before.
    if (!list || list->isEmpty()) {
        madeFrom_.reset();
        return;
    }
    // the rows are made again only when what they show changed
    QList<QString> from;
    // The ids are compared in order, so a preorder added, removed or moved makes the rows anew.
    for (const Preorder &p : *list) from.append(p.orderId);
    if (madeFrom_ == from) return;
    madeFrom_ = from;
    view_ = preordersView(*list, day_);
    shown_ = view_.shown;
    QPointer<PreordersScreen> self(this);
    const bool narrow = narrow_;
    // Index 0 is the head and preorder i sits at index i + 1: five preorders make six rows, and
    // index 3 shows shown_[2]. The list calls this later, as rows are needed, so it checks that
    // the screen still exists and that the index is in range, and answers with an empty widget
    // otherwise.
    rows_->setRows(int(shown_.size()) + 1, [self, narrow](int index) -> QWidget * {
        if (!self) return new QWidget;
        if (index == 0) return self->head(self->view_);
        if (index - 1 >= self->shown_.size()) return new QWidget;
        const Preorder p = self->shown_[index - 1];
        auto *row = new PreorderRow(p, narrow);
        const QString id = p.orderId;
        row->setOnTap([self, id] {
            if (self) fireAndForget(self->openCard(id));
        });
        return row;
    });
}

QWidget *PreordersScreen::head(const PreordersView &view) {
    const Strings &s = Strings::of();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("preordersHead"));
    std::vector<Item> column;
    // The notices come from the whole list, so a preorder about to start is announced even while
    // another day is chosen. A missing count of minutes is given as 0.
    for (const Preorder &p : view.soon) {
        auto *notice = new kaldro::KaldroNotice(
            kaldro::KaldroStatus::attention,
            s.preorderStartsSoon(int(p.number), hhmm(onTillClock(p.promisedAt)), int(p.startsInMinutes.value_or(0))),
            std::nullopt, icons::alarm());
        notice->setObjectName(QStringLiteral("preorderSoon-") + p.orderId);
        column.push_back(notice);
    }
    if (view.days.size() >= 2) {
        auto *chips = new QWidget;
        auto *flow = new kaldro::KaldroFlowLayout(chips, 8, 8);
        QPointer<PreordersScreen> self(this);
        auto *all = new TillChip(s.allDays(), [self] {
            if (self) self->chooseDay(std::nullopt);
        }, chips);
        all->setObjectName(QStringLiteral("preorderDay-all"));
        all->setSelected(!day_);
        flow->addWidget(all);
        for (const QString &day : view.days) {
            auto *chip = new TillChip(chipLabel(day), [self, day] {
                if (self) self->chooseDay(day);
            }, chips);
            chip->setObjectName(QStringLiteral("preorderDay-") + day);
            chip->setSelected(day_ == day);
            flow->addWidget(chip);
        }
        column.push_back(chips);
    }
    Column{.spacing = 8, .items = column}.attachTo(box);
    // Index 0 has to yield a widget even with no notices and no chips, so an empty head is
    // flattened to zero height.
    if (column.empty()) box->setFixedHeight(0);
    return box;
}

void PreordersScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // the rule measures the window, not the list within it
    const bool narrow = window()->width() < kNarrowBelow * kaldro::uiScale(this);
    // Rows depend on which side of the limit the width lies, not on the width itself, so they are
    // remade only when a resize crosses it.
    if (narrow == narrow_) return;
    narrow_ = narrow;
    madeFrom_.reset();
    sync();
}

void PreordersScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget reappears, for instance after a change of tab.
    // The flag keeps the first load and the language listener to one per screen.
    if (started_) return;
    started_ = true;
    new ReloadOnLanguage(this, &controller_.language(), [this] { fireAndForget(reload()); });
    fireAndForget(reload());
}

QCoro::Task<void> PreordersScreen::reload() {
    // the rows go with the request: a new one may bring a new list
    madeFrom_.reset();
    // Nothing of this screen is read after the await, so closing it during the request leaves no
    // member access behind.
    co_await area_.reloadPreorders();
}

// The id is taken by value because the coroutine outlives the call that started it. The card may
// have changed the order, so the list is asked for again once it closes, unless the screen has
// gone in the meantime.
QCoro::Task<void> PreordersScreen::openCard(QString orderId) {
    QPointer<PreordersScreen> self(this);
    co_await OrderCard::show(this, &controller_, orderId);
    if (self) co_await self->reload();
}

QCoro::Task<void> openPreordersPage(QWidget *screen, PosController &controller) {
    // The screen keeps a reference to the controller, so the controller has to outlive the page.
    PosController *c = &controller;
    kaldro::RouteBuilder body = [c](kaldro::KaldroRoute *) { return new PreordersScreen(*c, false); };
    // The cast is unchecked: it relies on the widget handed in being the one the builder above
    // returned. A builder that wraps the screen in another widget would break it.
    std::function<QWidget *(QWidget *)> barAction = [](QWidget *body) {
        return static_cast<PreordersScreen *>(body)->pageAction();
    };
    co_await openPage(screen, Strings::of().tabPreorders(), std::move(body), std::move(barAction));
}

}  // namespace tolvu
