/*
 * Builds the till's pop-up menus and the dialogs behind some of their entries. Two functions list
 * the entries for a wide and a compact screen, leaving out those the controller does not permit.
 * The route hangs the menu under its anchor and closes with the tapped entry's id, which comes
 * back to the caller as a task result or through a callback. Below the entries sit language, theme
 * and screen mode controls that act in place. The PIN dialog keeps its fields in one state object,
 * which checks them, runs one save at a time and reveals the code field when the server asks for
 * it.
 */
#include "till/ui/order_entry/more_menu.h"

#include "till/api/core_api.h"
#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/entry/second_factor_core.h"
#include "till/ui/common/till_field.h"
#include "till/ui/order_entry/cart_panel_parts.h"
#include "ui_kit/widgets/kaldro_language_switch.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/kaldro_theme_switch.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>

#include <cmath>

namespace tolvu {

using kaldro::KaldroRoute;
using kaldro::KaldroText;
using kaldro::ThemeData;
using namespace kaldro::layouting;

namespace {

// The label is kept as a function and not as text, so an open menu can ask for it again after a
// language change. The id is what the menu returns when the entry is tapped; the key only names
// the row's widget.
PosMenuItem item(const char *id, QString (Strings::*label)() const, const char *key) {
    return PosMenuItem{QString::fromLatin1(id), [label](const Strings &s) { return (s.*label)(); },
                       QString::fromLatin1(key)};
}

// Same as item(), for texts that live in the shared table reached through s.common().
PosMenuItem commonItem(const char *id, QString (kaldro::KaldroStrings::*label)() const, const char *key) {
    return PosMenuItem{QString::fromLatin1(id), [label](const Strings &s) { return (s.common().*label)(); },
                       QString::fromLatin1(key)};
}

}  // namespace

// The permissions are read once, when the list is built, so a menu already open does not gain or
// lose entries. Most ids also occur in the compact list, often with another key, so code acting on
// a choice should compare ids and not keys.
QList<PosMenuItem> wideMenuItems(const PosController &c) {
    QList<PosMenuItem> out{item("reload", &Strings::reloadMenu, "reloadMenu"),
                           item("ert", &Strings::branchSettings, "ertSettings")};
    if (c.canSettleDays()) out << item("unfinished", &Strings::unfinishedTitle, "unfinishedOrders");
    out << item("courierCash", &Strings::courierCash, "courierCash");
    if (c.canCashOperation()) out << item("supplierPayment", &Strings::spTitle, "supplierPayment");
    if (c.canManageStopList()) out << item("modifierStops", &Strings::modifierStops, "modifierStopsItem");
    out << item("offlinePin", &Strings::offlinePin, "offlinePin")
        << commonItem("secondFactor", &kaldro::KaldroStrings::secondFactor, "secondFactorMenu");
    if (c.canApprove()) out << item("approvalPin", &Strings::approvalPin, "approvalPinMenu");
    out << commonItem("about", &kaldro::KaldroStrings::aboutTitle, "aboutApp");
    return out;
}

// Entries the menu gives no key of their own are found as "menu-" and their id.
QList<PosMenuItem> compactMenuItems(const PosController &c) {
    // "preorders" has to stay the first id here and must not lead the wide list: showMoreMenu()
    // recognises the compact menu by it, and only then adds the lock entry at the end.
    QList<PosMenuItem> out{item("preorders", &Strings::tabPreorders, "menu-preorders"),
                           item("print", &Strings::printQueue, "printQueue"),
                           item("ert", &Strings::branchSettings, "menu-ert")};
    if (c.canSettleDays()) out << item("unfinished", &Strings::unfinishedTitle, "menu-unfinished");
    out << item("courierCash", &Strings::courierCash, "menu-courierCash");
    if (c.canCashOperation()) out << item("supplierPayment", &Strings::spTitle, "supplierPaymentItem");
    out << item("till", &Strings::tabTill, "tillItem") << item("reload", &Strings::reloadMenuShort, "menu-reload");
    if (c.canManageStopList()) out << item("modifierStops", &Strings::modifierStops, "modifierStopsItem");
    out << item("offlinePin", &Strings::offlinePin, "offlinePinItem")
        << commonItem("secondFactor", &kaldro::KaldroStrings::secondFactor, "secondFactorItem");
    if (c.canApprove()) out << item("approvalPin", &Strings::approvalPin, "approvalPinItem");
    return out;
}

namespace {

constexpr double kMenuRadius = 12;

class MenuPanel final : public kaldro::RoutePanel {
public:
    using RoutePanel::RoutePanel;

protected:
    // Uses the same rectangle and radius as paintEvent(), so the panel's outline and the box drawn
    // in it coincide.
    QPainterPath shape() const override {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kMenuRadius, kMenuRadius);
        return path;
    }
    // One pixel at each side for the border line, six above and below the entries. place() adds
    // these back as its 2 and 12, so the numbers must change together.
    QMargins contentMargins() const override { return QMargins(1, 6, 1, 6); }
    void paintEvent(QPaintEvent *) override {
        const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(this);
        QPainter p(this);
        kaldro::paintBox(p, rect(), theme.neutrals.surface, kMenuRadius, {1, theme.neutrals.line});
    }
};

// A pop-up menu under its anchor, right edges aligned, kept inside the window.
class MoreMenuRoute final : public KaldroRoute {
public:
    // The route is built over the window of the anchor's route stack, and place() maps the anchor
    // into that parent's coordinates, so the anchor must lie inside it.
    MoreMenuRoute(QWidget *anchor, const kaldro::RouteBuilder &builder)
        : KaldroRoute(kaldro::RouteStack::of(anchor)->window(), kaldro::RouteKind::menu, true,
                      kaldro::KaldroMotion::kControlMs),
          anchor_(anchor) {
        // The bar may still be arranging its buttons when the menu opens: it follows the anchor.
        anchor->installEventFilter(this);
        // Opened last, when anchor_ is set: place() does nothing without an anchor.
        open(new MenuPanel(this), builder);
    }

protected:
    // Only watches the anchor's moves and resizes; the events go on to the base class and are not
    // consumed here.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == anchor_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) place();
        return KaldroRoute::eventFilter(watched, event);
    }
    // Worked example in a 1280 by 720 window: an anchor at (1200, 8) of 48 by 48 has right 1247
    // and bottom 55. Content 238 wide gives width 240, top 59 and room 653. Entries 700 high would
    // need 712, so the height is 653 and the menu scrolls. Left is 1248 - 240 = 1008, which puts
    // the menu's last pixel column at 1247, the anchor's own.
    void place() override {
        QWidget *body = content();
        if (!panel() || !body || !anchor_) return;
        // The menu is as tall as its entries, up to the room under the anchor; beyond that it scrolls.
        const auto *area = qobject_cast<const QScrollArea *>(body);
        // The entries inside the scroll area are measured, not the area itself, because the area
        // can be shorter than what it holds.
        const QWidget *entries = area && area->widget() ? area->widget() : body;
        const QRect a(anchor_->mapTo(parentWidget(), QPoint(0, 0)), anchor_->size());
        // Leaves 8 px free at each side of a narrow window.
        const int width = std::min(kaldro::naturalWidth(body) + 2, std::max(0, this->width() - 16));
        // An anchor near the bottom edge would leave no room, so the top is held at least 120 px
        // above the window's end: at a height of 720 it is never below 600.
        const int top = std::min(a.bottom() + 4, std::max(8, this->height() - 120));
        const int room = std::max(0, this->height() - top - 8);
        const int height = std::min(kaldro::heightAt(entries, width - 2) + 12, room);
        // The inner max keeps the upper bound from falling under 8 in a very narrow window;
        // std::clamp needs its lower bound not to exceed the upper one.
        const int left = std::clamp(a.right() + 1 - width, 8, std::max(8, this->width() - width - 8));
        panel()->setGeometry(left, top, width, height);
    }
    // Only the opacity follows t; the geometry is left to place(), so the menu can still follow
    // its anchor while it fades in.
    void animate(double t) override {
        if (auto *effect = kaldro::KaldroMotionEffect::on(panel())) {
            effect->setOpacity(t);
            if (t >= 1) kaldro::KaldroMotionEffect::settle(panel());
        }
    }
    // The screen behind the menu is not dimmed.
    QColor barrierColour() const override { return Qt::transparent; }

private:
    // A QPointer, since the anchor can be destroyed while the menu is open; place() then leaves
    // the panel where it is.
    QPointer<QWidget> anchor_;
};

// One entry: 48 px high, its label from the table of the moment.
class MenuEntry final : public kaldro::KaldroPressable {
public:
    MenuEntry(PosMenuItem item, QWidget *parent) : KaldroPressable(parent), item_(std::move(item)) {
        // Reads item_ and not the parameter, which has just been moved from.
        setObjectName(item_.key);
        setBorderRadius(0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The width hint depends on the label, so a new text needs a new layout pass as well as a
        // repaint.
        kaldro::followTexts(this, [this] {
            label_ = item_.label(Strings::of());
            updateGeometry();
            update();
        });
    }
    QString label() const { return label_; }
    // Has to use the same font and scale as paintContent(), and the 32 is its 16 px on each side.
    // A label 150.3 px wide gives 151 + 32 = 183; rounding down could cut the last letter.
    QSize sizeHint() const override {
        const auto data = ThemeData::of(this);
        const double w = QFontMetricsF(data->type.bodyLarge.font(kaldro::uiScale(this))).horizontalAdvance(label_);
        return QSize(int(std::ceil(w)) + 32, 48);
    }
    QSize minimumSizeHint() const override { return QSize(120, 48); }

protected:
    void paintContent(QPainter &p) override {
        const auto data = ThemeData::of(this);
        p.setFont(data->type.bodyLarge.font(kaldro::uiScale(this)));
        p.setPen(data->kaldro.neutrals.ink);
        p.drawText(QRectF(16, 0, width() - 32, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
    }

private:
    PosMenuItem item_;
    QString label_;
};

QWidget *divider() {
    auto *line = new kaldro::KaldroBox(
        [](const ThemeData &d) { return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.line}; });
    line->setFixedHeight(1);
    return line;
}

// Tapping an entry does not act here: it closes the route with the entry's id, and the caller
// decides what follows. The settings rows have no such tap handler, so using them does not pop the
// route from this function.
QWidget *menuContent(KaldroRoute *route, PosController &controller, const QList<PosMenuItem> &items, bool compact) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("moreMenu"));
    std::vector<Item> rows;
    for (const PosMenuItem &entry : items) {
        auto *row = new MenuEntry(entry, body);
        // The handler outlives this loop, so it captures a copy of the id and not the loop's
        // reference.
        const QString id = entry.id;
        row->setOnTap([route, id] { route->pop(id); });
        rows.push_back(row);
    }
    rows.push_back(divider());
    rows.push_back(new LanguageMenuEntry(&controller.language()));
    // The theme row appears only when the controller has a theme choice to offer.
    if (controller.themeChoice()) rows.push_back(new ThemeMenuEntry(controller.themeChoice()));
    rows.push_back(new ScreenModeMenuEntry(&controller.screenMode()));
    if (compact) {
        rows.push_back(divider());
        // The lock is not part of the item list, yet it returns its id "lock" by the same path as
        // the listed entries.
        auto *lock = new MenuEntry(commonItem("lock", &kaldro::KaldroStrings::lockTill, "lockTill"), nullptr);
        lock->setOnTap([route] { route->pop(QStringLiteral("lock")); });
        rows.push_back(lock);
    }
    Column{.items = rows}.attachTo(body);
    // taller than the room under the button (a 720 px window): the edge fades where more follows
    auto *area = new FadingScroll;
    area->setFocusPolicy(Qt::NoFocus);
    area->setBackgroundRole(QPalette::NoRole);
    area->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    // The scroll area takes ownership of the body here.
    area->setWidget(body);
    // A scroll area caps its own size hint whatever it holds, so the entries' width is given to it
    // explicitly.
    area->setMinimumWidth(body->sizeHint().width());
    return area;
}

}  // namespace

// Gives std::nullopt when there is no anchor or the menu closes without an id. The controller is
// kept as a pointer for the builder, so it must outlive the open menu.
QCoro::Task<std::optional<QString>> showMoreMenu(QWidget *anchor, PosController &controller, QList<PosMenuItem> items) {
    if (!anchor) co_return std::nullopt;
    // The compact menu ends with the lock; the wide one has its lock beside the more button.
    const bool compact = !items.isEmpty() && items.first().id == u"preorders";
    PosController *c = &controller;
    auto *route = new MoreMenuRoute(anchor, [c, items, compact](KaldroRoute *r) {
        return menuContent(r, *c, items, compact);
    });
    co_return kaldro::valueAs<QString>(co_await route->result());
}

namespace {
// The parameters are taken by value because a coroutine's frame outlives the caller's statement;
// references could dangle after the first wait. The callback also runs with an empty value when
// nothing was chosen, but not once the anchor is gone.
QCoro::Task<void> awaitAnchorMenu(QPointer<KaldroRoute> route, QPointer<QWidget> anchor,
                                  std::function<void(std::optional<QString>)> chosen) {
    const std::optional<QString> value = kaldro::valueAs<QString>(co_await route->result());
    if (anchor && chosen) chosen(value);
}
}  // namespace

// Returns the route at once, while the menu is still open; the choice arrives later through the
// callback. The caller's content is wrapped in a scroll area, so place() can limit its height as
// it does for the more menu.
KaldroRoute *openAnchorMenu(QWidget *anchor, kaldro::RouteBuilder content,
                            std::function<void(std::optional<QString>)> chosen) {
    auto *route = new MoreMenuRoute(anchor, [content](KaldroRoute *r) {
        QWidget *body = content(r);
        auto *area = kaldro::kaldroScrollArea(body);
        area->setMinimumWidth(body->sizeHint().width());
        return area;
    });
    fireAndForget(awaitAnchorMenu(route, anchor, std::move(chosen)));
    return route;
}

namespace {
// Unlike the anchor menu, closing without a choice is not reported: the callback runs only with an
// id, and only while the anchor still exists.
QCoro::Task<void> runMoreMenu(QPointer<QWidget> anchor, PosController *controller, QList<PosMenuItem> items,
                              std::function<void(QString)> chosen) {
    const std::optional<QString> id = co_await showMoreMenu(anchor, *controller, std::move(items));
    if (id && anchor && chosen) chosen(*id);
}
}  // namespace

void openMoreMenu(QWidget *anchor, PosController &controller, QList<PosMenuItem> items,
                  std::function<void(QString)> chosen) {
    fireAndForget(runMoreMenu(anchor, &controller, std::move(items), std::move(chosen)));
}

// Finishes when the page is destroyed, by whatever way it was closed. The error texts are made
// through the controller during the page's life, so the controller must outlive the page.
QCoro::Task<void> showSecondFactor(QWidget *screen, PosController &controller) {
    if (!screen) co_return;
    PosController *c = &controller;
    kaldro::KaldroCoreSecondFactor core = tillSecondFactor(
        c->api(), [c](std::exception_ptr error) { return errorMessage(error, c->strings()); });
    auto *page = kaldro::KaldroSecondFactorPage::open(screen, std::move(core));
    Completion<void> closed;
    QObject::connect(page, &QObject::destroyed, [closed]() mutable { closed.complete(); });
    co_await closed.wait();
}

// ---- the settings entries ----

SettingsMenuEntry::SettingsMenuEntry(QWidget *parent) : QWidget(parent) {
    // The empty column has to be installed here, because setControl() adds to layout() without
    // checking that there is one.
    setMinimumWidth(kWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Column{.margins = Margins::symmetric(kPadding, 8)}.attachTo(this);
}

// Registers the segmented row whose full width sizeHint() must respect. The control itself is
// added separately through setControl().
void SettingsMenuEntry::setRow(kaldro::KaldroSegmented *row) {
    row_ = row;
    updateGeometry();
}

// Takes the largest of the layout's hint, kWidth and the row's width plus padding on both sides. A
// row of 251.4 px counts as 252, so its last segment is not squeezed.
QSize SettingsMenuEntry::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    int width = std::max(hint.width(), kWidth);
    if (row_) width = std::max(width, int(std::ceil(row_->rowWidth())) + 2 * kPadding);
    hint.setWidth(width);
    return hint;
}

void SettingsMenuEntry::setControl(QWidget *control) { layout()->addWidget(control); }

LanguageMenuEntry::LanguageMenuEntry(kaldro::KaldroLanguage *language, QWidget *parent) : SettingsMenuEntry(parent) {
    setControl(new kaldro::KaldroLanguageSwitch(language, true, this));
}

// The switch is passed both as the control and as the row, so the menu grows when the theme names
// need more than the usual width.
ThemeMenuEntry::ThemeMenuEntry(kaldro::KaldroThemeChoice *choice, QWidget *parent) : SettingsMenuEntry(parent) {
    auto *themes = new kaldro::KaldroThemeSwitch(choice, this);
    setControl(themes);
    setRow(themes);
}

ScreenModeMenuEntry::ScreenModeMenuEntry(PosScreenModeChoice *choice, QWidget *parent)
    : SettingsMenuEntry(parent), choice_(choice) {
    setObjectName(QStringLiteral("screenMode"));
    auto *box = new QWidget(this);
    setControl(box);
    title_ = new KaldroText([](const ThemeData &d) { return d.type.bodyMedium.withColor(d.kaldro.neutrals.secondary); },
                            box);
    // Created without segments, since their labels depend on the language; sync() fills them. A
    // tap only hands the choice on, and the display is brought up to date when the choice reports
    // a change.
    segments_ = new kaldro::KaldroSegmented({}, {}, [this](const QVariant &value) {
        if (!choice_) return;
        const QString name = value.toString();
        fireAndForget(choice_->choose(screenModeFromName(name)));
    }, box);
    now_ = new KaldroText([](const ThemeData &d) {
        return d.type.bodyMedium.withSize(13).withColor(d.kaldro.neutrals.secondary);
    }, box);
    now_->setObjectName(QStringLiteral("screenNow"));
    setRow(segments_);
    Column{.items = {title_, Space{6}, segments_, Space{4}, now_}}.attachTo(box);
    if (choice_) connect(choice_, &PosScreenModeChoice::changed, this, &ScreenModeMenuEntry::sync);
    // Comes after the three widgets are built, because sync() writes to them without a null check.
    kaldro::followTexts(this, [this] { sync(); });
}

// Runs on a language change and on a change of the choice, so it rewrites both texts and
// selection. The absence of a chosen mode is shown as "auto".
void ScreenModeMenuEntry::sync() {
    const Strings &s = Strings::of();
    title_->setText(s.screenMode());
    const QString computer = screenModeName(PosScreenMode::computer);
    const QString tablet = screenModeName(PosScreenMode::tablet);
    segments_->setSegments({{QStringLiteral("auto"), s.screenAuto(), QStringLiteral("screenMode-auto")},
                            {computer, s.screenComputer(), QStringLiteral("screenMode-") + computer},
                            {tablet, s.screenTablet(), QStringLiteral("screenMode-") + tablet}});
    const std::optional<PosScreenMode> chosen = choice_ ? choice_->value() : std::nullopt;
    segments_->setSelected(chosen ? screenModeName(*chosen) : QStringLiteral("auto"));
    // The line naming the detected mode is useful only under "auto". With nothing chosen and a
    // computer detected, "auto" is selected and the line names the computer; with tablet chosen,
    // the line is hidden.
    now_->setVisible(!chosen);
    now_->setText(s.screenNow(detectScreenMode() == PosScreenMode::computer ? s.screenComputer() : s.screenTablet()));
}

// ---- the PIN dialog ----

bool OfflinePinDialog::valid(bool approval, const QString &pin, const QString &password, bool codeShown,
                             const QString &code) {
    // An approval PIN has exactly six digits, a cashier's offline PIN four to six: "1234" passes
    // only as the latter, "123456" as both. In these patterns $ also matches before a final
    // newline, which the digit loop below rules out.
    static const QRegularExpression six(QStringLiteral("^\\d{6}$"));
    static const QRegularExpression cashier(QStringLiteral("^\\d{4,6}$"));
    // ASCII digits only: \d would also take other scripts' digits, which no keypad sends.
    for (const QChar ch : pin)
        if (ch < u'0' || ch > u'9') return false;
    if (!(approval ? six : cashier).match(pin).hasMatch()) return false;
    if (password.isEmpty()) return false;
    // The code counts only while its field is shown, and spaces alone do not fill it.
    return !codeShown || !code.trimmed().isEmpty();
}

// True only for a validation error whose details list the field "code", as in {"fields":
// [{"field": "code"}]}. Other exceptions are swallowed and give false. The error must hold an
// exception, for std::rethrow_exception is undefined on a null pointer.
bool OfflinePinDialog::asksForCode(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &api) {
        if (api.code() != u"VALIDATION_FAILED") return false;
        const QJsonValue fields = api.details().value(QStringLiteral("fields"));
        if (!fields.isArray()) return false;
        for (const QJsonValue &field : fields.toArray())
            if (field.isObject() && field.toObject().value(QStringLiteral("field")) == QStringLiteral("code")) return true;
    } catch (...) {
    }
    return false;
}

namespace {

// The dialog's fields and its one save at a time. Clears every field when it goes, so the PIN
// and the password are not kept in memory past the dialog.
class PinDialogState final : public QObject {
public:
    // The owner is the dialog's body, so the state ends with it. The route and the controller are
    // only borrowed.
    PinDialogState(QWidget *owner, KaldroRoute *route, PosController *controller, bool approval)
        : QObject(owner), route(route), controller(controller), approval(approval) {}
    ~PinDialogState() override { clear(); }

    void clear() {
        // Each pointer is checked because a field may already have been destroyed when the
        // destructor calls this.
        for (QLineEdit *edit : {pin.data(), password.data(), code.data()})
            if (edit) edit->clear();
    }
    // Asks isHidden() and not isVisible(): the latter is also false while the dialog itself is not
    // yet on screen.
    bool codeShown() const { return codeBox && !codeBox->isHidden(); }
    // False until pinContent() has handed over all three fields, so an early refresh() cannot
    // offer a save.
    bool isValid() const {
        return pin && password && code &&
               OfflinePinDialog::valid(approval, pin->text(), password->text(), codeShown(), code->text());
    }
    // The button gets a handler only while the fields are valid and no save is running; otherwise
    // an empty one. Must be called after each change of text, of saving or of the code field's
    // visibility.
    void refresh() {
        if (save) save->setOnPressed(isValid() && !saving ? std::function<void()>([this] { startSave(); })
                                                          : std::function<void()>());
    }
    // Repeats the button's conditions because the Enter key in a field comes here directly, even
    // when the button has no handler.
    void startSave() {
        if (saving || !isValid()) return;
        fireAndForget(runSave(QPointer<PinDialogState>(this)));
    }

    // True means the PIN was saved; false means the code field was requested and the user has to
    // try again. Other errors leave as exceptions. It is static and holds the state weakly, so a
    // request can finish after the dialog has closed.
    static QCoro::Task<bool> call(PosController *controller, bool approval, QString pin, QString password,
                                  std::optional<QString> code, QPointer<PinDialogState> state) {
        const bool codeWasShown = code.has_value();
        try {
            if (approval)
                co_await controller->session().setApprovalPin(pin, password, code);
            else
                co_await controller->session().setOfflinePin(pin, password, code);
            co_return true;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // Once a code has been sent, a complaint about it is a real error and is passed on;
            // otherwise a wrong code would bring the field up again without a word.
            if (codeWasShown || !OfflinePinDialog::asksForCode(error)) throw;
        }
        // The server wants the second factor: the code field comes, and no error is shown.
        if (state) state->showCode();
        co_return false;
    }

    // With a valid PIN and password, the first try sends no code. If the server asks for one, the
    // field appears, the result is false and the button stays off until a code is typed. The
    // second try sends it trimmed, so " 1234 " goes out as "1234".
    static QCoro::Task<void> runSave(QPointer<PinDialogState> self) {
        // Set before the request starts, so a second Enter or tap is turned away by startSave().
        self->saving = true;
        self->refresh();
        std::optional<QString> code;
        if (self->codeShown()) code = self->code->text().trimmed();
        const std::optional<bool> saved = co_await guard(
            self->route, call(self->controller, self->approval, self->pin->text(), self->password->text(), code, self));
        // The dialog may have closed during the wait, and nothing of the state may be touched
        // then.
        if (!self) co_return;
        self->saving = false;
        self->refresh();
        // An empty result from guard() counts as not saved, so the dialog stays open with its
        // fields filled.
        if (saved.value_or(false)) {
            // Fetched before the pop: the note belongs to the window, which stays after the dialog
            // is gone.
            QWidget *window = self->route->parentWidget();
            self->clear();
            self->route->pop(true);
            showInfo(window, Strings::of().pinSaved());
        }
    }

    void showCode() {
        if (!codeBox) return;
        // Shown before it is given the focus, since a field in a hidden box cannot take it yet.
        // The refresh() at the end is needed because the empty code now makes the form invalid.
        codeBox->show();
        code->setFocus(Qt::OtherFocusReason);
        refresh();
    }

    KaldroRoute *route;
    PosController *controller;
    bool approval;
    // Not owned: the widgets belong to the dialog, and the pointers turn null when they are
    // destroyed.
    QPointer<QLineEdit> pin, password, code;
    QPointer<QWidget> codeBox;
    QPointer<kaldro::KaldroButton> save;
    bool saving = false;
};

QWidget *labelled(const QString &label, TillInputBox *field, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *text = new KaldroText(label, [](const ThemeData &d) { return d.input.floatingLabel; }, box);
    text->setWordWrap(true);
    Column{.spacing = 6, .items = {text, field}}.attachTo(box);
    return box;
}

// Builds the widgets first, then gives the state its pointers, then connects the signals: a
// handler that ran earlier would find the fields missing. The texts are taken once, in the
// language current when the dialog opens.
QWidget *pinContent(KaldroRoute *route, PosController *controller, bool approval) {
    const Strings &s = Strings::of();
    auto *body = new QWidget;
    body->setMinimumWidth(360);
    body->setMaximumWidth(360);
    auto *state = new PinDialogState(body, route, controller, approval);
    auto *text = new KaldroText(approval ? s.approvalPinText() : s.offlinePinText(),
                                [](const ThemeData &d) { return d.type.bodyMedium.withColor(d.kaldro.neutrals.secondary); },
                                body);
    text->setWordWrap(true);

    auto *pin = new TillInputBox;
    pin->setMasked(true);
    pin->edit()->setMaxLength(6);
    // The hints only steer an on-screen keyboard and restrict nothing typed on a real one; valid()
    // does the checking.
    pin->edit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    kaldro::addKey(pin->edit(), QStringLiteral("newPin"));
    QWidget *pinBox = labelled(approval ? s.approvalPinDigits() : s.pinDigits(), pin, body);

    auto *password = new TillInputBox;
    password->setMasked(true);
    password->edit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase);
    kaldro::addKey(password->edit(), QStringLiteral("pinPassword"));
    QWidget *passwordBox = labelled(s.yourPassword(), password, body);

    auto *code = new TillInputBox;
    code->edit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    kaldro::addKey(code->edit(), QStringLiteral("pinCode"));
    QWidget *codeBox = labelled(s.common().codeLabel(), code, body);
    // Stays hidden until the server asks for the second factor; while hidden, its content is
    // neither checked nor sent.
    codeBox->hide();
    Column{.spacing = 12, .items = {text, pinBox, passwordBox, codeBox}}.attachTo(body);

    auto *cancel = new kaldro::KaldroButton(s.common().cancel(), kaldro::KaldroButtonKind::secondary);
    kaldro::addKey(cancel, QStringLiteral("cancelPin"));
    // Closing without a value makes show() return false.
    cancel->setOnPressed([state, route] {
        state->clear();
        route->pop();
    });
    auto *save = new kaldro::KaldroButton(s.common().save(), kaldro::KaldroButtonKind::main);
    kaldro::addKey(save, QStringLiteral("savePin"));

    state->pin = pin->edit();
    state->password = password->edit();
    state->code = code->edit();
    state->codeBox = codeBox;
    state->save = save;
    for (QLineEdit *edit : {pin->edit(), password->edit(), code->edit()}) {
        // The state is the connection's context object, so these handlers are disconnected when it
        // is destroyed.
        QObject::connect(edit, &QLineEdit::textChanged, state, [state] { state->refresh(); });
        QObject::connect(edit, &QLineEdit::returnPressed, state, [state] { state->startSave(); });
    }
    // The first call leaves the save button without a handler, as the fields are still empty.
    state->refresh();
    route->setInitialFocus(pin->edit());

    return new kaldro::KaldroDialogFrame({.title = approval ? s.approvalPin() : s.offlinePin(),
                                          .body = body,
                                          .titleSize = 20,
                                          .footer = new kaldro::KaldroButtonRow({cancel, save}, {}, 360)});
}

}  // namespace

// True only after a successful save; cancelling or closing the dialog in another way gives false.
// The controller must outlive the dialog, which keeps a plain pointer to it.
QCoro::Task<bool> OfflinePinDialog::show(QWidget *screen, PosController &controller, bool approval) {
    PosController *c = &controller;
    kaldro::RouteBuilder builder = [c, approval](KaldroRoute *route) { return pinContent(route, c, approval); };
    const std::optional<bool> saved = co_await kaldro::showKaldroDialog<bool>(screen, std::move(builder), true, 408);
    co_return saved.value_or(false);
}

}  // namespace tolvu
