/*
 * Shows the branch's ready-time settings as a page of read-only rows, loaded on the first show and
 * again by the refresh button. load() has the shared PreordersArea fetch the data and, on success,
 * sync() swaps the progress circle for a page built anew by content(). Rows are never updated in
 * place: a reload or a change of language replaces them all. openErtSettingsPage() puts the screen
 * on a route and its refresh button into the bar.
 */
#include "till/ui/orders/ert_settings_screen.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/state/preorders_area.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/order_entry/pos_slots.h"
#include "till/ui/orders/orders_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/scrolling.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QScrollArea>

#include <cmath>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::addKey;

using kaldro::KaldroText;
using kaldro::ThemeData;

namespace {

// Each name serves as the key in the settings document, as the key of the row's label and as part
// of the row's object name, so a changed spelling breaks all three. The order here is the order on
// the page.
constexpr const char *kSettings[] = {"packingBufferMinutes", "pickupBufferMinutes", "deliveryMinutes",
                                     "safetyBufferMinutes",  "problemDelayMinutes", "lateToleranceMinutes"};

KaldroText *heading(const QString &text) {
    return plainText(text, [](const ThemeData &d) { return d.type.titleLarge.withWeight(700); });
}

QWidget *divider() {
    auto *line = new kaldro::KaldroBox(
        [](const ThemeData &d) { return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.line, .radius = 0}; });
    line->setFixedHeight(1);
    return line;
}

QWidget *viewOnlyCard() {
    const Strings &s = Strings::of();
    auto *inner = new QWidget;
    auto *icon =
        new kaldro::KaldroIconView(icons::info(), 24, [](const kaldro::KaldroTheme &t) { return t.info.foreground; });
    KaldroText *title = plainText(s.viewOnly(), bodyStyle(15, 700));
    KaldroText *text = plainText(s.viewOnlyText(), bodyStyle(13, 400, mutedInk));
    Row{.spacing = 12,
        .items = {Cell{.item = icon, .align = Qt::AlignTop},
                  Cell{.item = Column{.spacing = 2, .items = {title, text}}, .stretch = 1}}}
        .attachTo(inner);
    auto *card = new kaldro::KaldroCard(inner);
    card->setObjectName(QStringLiteral("viewOnly"));
    return card;
}

// Builds one row of the norms list: variant name over station and source, with the minutes at the
// right. Both object names end in the variant's id, which tells the rows apart.
QWidget *normRow(const QJsonObject &norm) {
    const Strings &s = Strings::of();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("norm-") + norm.value(u"productVariantId").toString());
    KaldroText *name = plainText(norm.value(u"variantName").toString(), bodyStyle(15, 500));
    KaldroText *where = plainText(norm.value(u"stationName").toString() + QStringLiteral(" \u00B7 ") +
                                      s.normSource(norm.value(u"source").toString()),
                                  bodyStyle(13, 400, mutedInk));
    // whole minutes: a norm of 12.9 minutes counts as 12
    const int minutes = int(std::trunc(norm.value(u"effectiveMinutes").toDouble()));
    KaldroText *value = plainText(s.common().duration(minutes),
                                  [](const ThemeData &d) { return d.type.titleMedium.withWeight(600); },
                                  QStringLiteral("normMinutes-") + norm.value(u"productVariantId").toString());
    value->setWordWrap(false);
    Row{.spacing = 12,
        .margins = {0, 4, 0, 4},
        .items = {Cell{.item = Column{.spacing = 2, .items = {name, where}}, .stretch = 1},
                  Cell{.item = value, .align = Qt::AlignVCenter}}}
        .attachTo(box);
    return box;
}

}  // namespace

QString settingValueText(const QJsonValue &value) {
    if (value.isString()) return value.toString();
    // Fifteen significant digits hide binary rounding noise and add no trailing zeros: 30 gives
    // "30" and 12.5 gives "12.5". A missing value, null or a boolean falls through to an empty
    // text.
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
    return QString();
}

// ---- a row ----

ErtRow::ErtRow(const QString &key, const QString &label, const QString &value, QWidget *parent) : QWidget(parent) {
    setObjectName(key);
    label_ = plainText(label, bodyStyle(15, 400));
    value_ = plainText(value, [](const ThemeData &d) { return d.type.titleMedium.withWeight(600); },
                       key + QStringLiteral("-value"));
    layout_ = new TwoColumnsLayout(label_, value_, {.from = 520, .firstShare = 3, .secondShare = 2, .across = 16,
                                                    .stacked = 2},
                                   this);
    layout_->setContentsMargins(0, 6, 0, 6);
}

// Asks the layout about the current width instead of keeping a flag, so the 520 limit is stated in
// one place only.
bool ErtRow::sideBySide() const { return layout_->sideBySideAt(width()); }

QString ErtRow::value() const { return value_->text(); }

void ErtRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The value sits at the right edge beside its label but starts at the left when stacked below
    // it. The arrangement depends on the width alone, so a resize is the moment to set this.
    value_->setAlignment(sideBySide() ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

// ---- the page ----

ErtSettingsScreen::ErtSettingsScreen(PosController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller), area_(controller.preordersArea()) {
    setObjectName(QStringLiteral("ertSettingsPage"));
    // The progress circle and the scroll area share the page, and sync() shows one of them at a
    // time. Both must exist before sync() is handed to followTexts, as it uses them unchecked.
    progress_ = new kaldro::KaldroCircularProgress(this);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ertSettingsList"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->viewport()->setAutoFillBackground(false);
    kaldro::KaldroScrollBehavior::install(scroll_);
    // the style's own spacing, as the page always had
    Column{.spacing = 6,
           .items = {Cell{.item = progress_, .stretch = 1, .align = Qt::AlignCenter}, Cell{.item = scroll_, .stretch = 1}}}
        .attachTo(this);
    // redrawn after its own loads and in a new language only: the area also tells of the preorders list
    kaldro::followTexts(this, [this] { sync(); });
}

// Makes a new refresh button for the caller to place; it has no parent yet.
QWidget *ErtSettingsScreen::pageAction() {
    auto *refresh = new kaldro::KaldroButton(QString(), kaldro::KaldroButtonKind::text);
    refresh->setObjectName(QStringLiteral("ertRefresh"));
    refresh->setIcon(kaldro::KaldroIcon::refresh());
    kaldro::followTexts(refresh, [refresh] { refresh->setToolTip(Strings::of().refreshAction()); });
    // The button lives in the bar, outside this widget, so its handler checks that the page still
    // exists before loading.
    QPointer<ErtSettingsScreen> self(this);
    refresh->setOnPressed([self] {
        if (self) fireAndForget(self->load());
    });
    return refresh;
}

void ErtSettingsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the page reappears, but only the first one loads. The flag
    // is set before the load and stays set if that fails, so another try is left to the refresh
    // button.
    if (started_) return;
    started_ = true;
    fireAndForget(load());
}

// Marks the page as loaded only after its own successful load. A failed refresh returns early and
// leaves loaded_ as it was, so rows already on screen stay there.
QCoro::Task<void> ErtSettingsScreen::load() {
    QPointer<ErtSettingsScreen> self(this);
    const bool done = co_await guard(this, area_.loadReadyTimes());
    if (!self || !done) co_return;
    self->loaded_ = true;
    self->sync();
}

// Chooses between progress circle and rows, and builds the rows from scratch when they are shown.
void ErtSettingsScreen::sync() {
    // this page's own load decides: what another page loaded earlier is not shown as this one's
    const bool shown = loaded_ && area_.readyTimeSettings().has_value();
    progress_->setVisible(!shown);
    scroll_->setVisible(shown);
    if (!shown) return;
    // takeWidget() passes the old page to the caller, who must then dispose of it. Deferring the
    // deletion lets events still under way finish, whereas setWidget() would delete a page left in
    // place at once.
    QWidget *old = scroll_->takeWidget();
    if (old) old->deleteLater();
    scroll_->setWidget(content());
}

// Builds the whole page from what the area holds now. The texts are read once and need no language
// tracking of their own, because a change of language runs sync() and so this method again. A
// missing document counts as an empty object, which leaves values blank.
QWidget *ErtSettingsScreen::content() const {
    const Strings &s = Strings::of();
    const QJsonObject branch = area_.branchWork().value_or(QJsonObject());
    const QJsonObject settings = area_.readyTimeSettings().value_or(QJsonObject());
    auto *list = new QWidget;
    std::vector<Item> column{viewOnlyCard(), Space{6}, heading(s.branchWork()),
                             new ErtRow(QStringLiteral("kitchenMode"), s.kitchenModeLabel(),
                                        s.kitchenMode(branch.value(u"kitchenMode").toString()))};
    // only an explicit false means no assembler
    const bool noAssembly = branch.value(u"separateAssembly") == QJsonValue(false);
    column.push_back(new ErtRow(QStringLiteral("separateAssembly"), s.separateAssembly(),
                                noAssembly ? s.assemblyNo() : s.assemblyYes()));
    column.push_back(new ErtRow(QStringLiteral("dayCloseTime"), s.dayClose(),
                                settingValueText(branch.value(u"dayCloseTime"))));
    column.push_back(divider());
    column.push_back(heading(s.ertTitle()));
    // A setting that the document lacks still gets its row, with an empty value, so the page keeps
    // its shape.
    for (const char *name : kSettings) {
        const QString key = QString::fromLatin1(name);
        column.push_back(new ErtRow(QStringLiteral("setting-") + key, s.ertSetting(key),
                                    settingValueText(settings.value(key))));
    }
    column.push_back(divider());
    column.push_back(heading(s.norms()));
    column.push_back(plainText(s.minutesPerUnit(), bodyStyle(13, 400, mutedInk)));
    for (const QJsonObject &norm : area_.cookingNorms()) column.push_back(normRow(norm));
    // Takes up the spare height, so that a short page keeps its rows together at the top.
    column.push_back(Stretch{1});
    Column{.spacing = 10, .margins = {16, 16, 16, 24}, .items = column}.attachTo(list);
    return new kaldro::KaldroFormWidth(list);
}

// Opens the screen as a page and completes when openPage does. The screen keeps a reference to the
// controller, which must therefore outlive the page.
QCoro::Task<void> openErtSettingsPage(QWidget *screen, PosController &controller) {
    PosController *c = &controller;
    kaldro::RouteBuilder body = [c](kaldro::KaldroRoute *) { return new ErtSettingsScreen(*c); };
    std::function<QWidget *(QWidget *)> barAction = [](QWidget *body) {
        // The unchecked cast holds because the bar action gets the body made by the builder above,
        // which makes an ErtSettingsScreen and nothing else. A change to the builder must be
        // matched here.
        return static_cast<ErtSettingsScreen *>(body)->pageAction();
    };
    co_await openPage(screen, Strings::of().branchSettings(), std::move(body), std::move(barAction));
}

}  // namespace tolvu
