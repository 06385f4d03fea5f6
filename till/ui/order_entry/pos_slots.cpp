/*
 * Opens full-window pages over a screen and supplies a plain titled widget that can fill a page or
 * a slot. Both openPage forms build a PageRoute on the window of the given screen. Its constructor
 * opens a PagePanel at once, with a builder that calls pageContent to stack the bar over the
 * caller's body. The coroutine then waits on the route's result, and the back button reaches that
 * point by popping the route.
 */
#include "till/ui/order_entry/pos_slots.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/till_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QPainter>
#include <QPainterPath>

namespace tolvu {

using kaldro::KaldroRoute;
using kaldro::KaldroText;
using kaldro::ThemeData;
using namespace kaldro::layouting;

namespace {

class PagePanel final : public kaldro::RoutePanel {
public:
    using RoutePanel::RoutePanel;

protected:
    // The outline is the plain widget rectangle, the same area that paintEvent fills, so the page
    // colour reaches into the corners.
    QPainterPath shape() const override {
        QPainterPath path;
        path.addRect(QRectF(rect()));
        return path;
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), kaldro::KaldroTheme::of(this).neutrals.page);
    }
};

// The whole window; the page rises 12 px while it fades in.
class PageRoute final : public KaldroRoute {
public:
    // The route is raised on the window rather than on the screen widget, so place() can give the
    // page the full window area even when the screen is a smaller child.
    PageRoute(QWidget *screen, const kaldro::RouteBuilder &builder)
        : KaldroRoute(kaldro::RouteStack::of(screen)->window(), kaldro::RouteKind::page, false,
                      kaldro::KaldroMotion::kEntranceMs) {
        open(new PagePanel(this), builder);
    }

protected:
    void place() override {
        if (panel()) panel()->setGeometry(rect());
    }
    // t is both the opacity and the progress of the rise: at 0.25 the page is a quarter opaque and
    // 9 px low, at 1 it is opaque and in place. The effect is settled once t reaches 1.
    void animate(double t) override {
        if (auto *effect = kaldro::KaldroMotionEffect::on(panel())) {
            effect->setOpacity(t);
            effect->setOffset(QPointF(0, (1 - t) * 12));
            if (t >= 1) kaldro::KaldroMotionEffect::settle(panel());
        }
    }
    QColor barrierColour() const override { return Qt::transparent; }
};

class BackButton final : public kaldro::KaldroPressable {
public:
    explicit BackButton(QWidget *parent) : KaldroPressable(parent) {
        setObjectName(QStringLiteral("pageBack"));
        setBorderRadius(24);
        setFixedSize(48, 48);
        kaldro::followTexts(this, [this] { setToolTip(Strings::of().common().back()); });
    }

protected:
    void paintContent(QPainter &p) override {
        icons::back().paint(p, QRectF(12, 12, 24, 24), kaldro::KaldroTheme::of(this).neutrals.ink);
    }
};

// Returns the page widget without a parent for the route to take. barAction may be empty, in which
// case the bar holds just the back button and the title.
QWidget *pageContent(KaldroRoute *route, const QString &title, const kaldro::RouteBuilder &body,
                     const std::function<QWidget *(QWidget *)> &barAction = {}) {
    auto *page = new QWidget;
    auto *bar = new kaldro::KaldroBox(
        [](const ThemeData &d) { return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.surface}; });
    bar->setMinimumHeight(64);
    auto *back = new BackButton(bar);
    back->setOnTap([route] { route->pop(); });
    auto *barTitle = new BarTitle(title, bar);
    auto *mark = new kaldro::KaldroTopBarMark(bar);
    // The body is built before the bar's row is laid out, because barAction receives the finished
    // body widget to make its button from.
    QWidget *content = body(route);
    Row{.spacing = 8,
        .margins = {.left = 8, .top = 8, .right = 16, .bottom = 8},
        .items = {back, Cell{.item = barTitle, .stretch = 1}, barAction ? barAction(content) : nullptr}}
        .attachTo(bar);
    Column{.items = {mark, Cell{.item = content, .stretch = 1}}}.attachTo(page);
    return page;
}

}  // namespace

// A null screen completes at once with no page opened. The title and builder come by value and are
// copied into the route's lambda, so neither depends on the caller's variables while the coroutine
// is suspended.
QCoro::Task<void> openPage(QWidget *screen, QString title, kaldro::RouteBuilder body) {
    if (!screen) co_return;
    auto *route = new PageRoute(screen, [title, body](KaldroRoute *r) { return pageContent(r, title, body); });
    co_await route->result();
}

QCoro::Task<void> openPage(QWidget *screen, QString title, kaldro::RouteBuilder body,
                           std::function<QWidget *(QWidget *body)> barAction) {
    if (!screen) co_return;
    auto *route = new PageRoute(screen, [title, body, barAction](KaldroRoute *r) {
        return pageContent(r, title, body, barAction);
    });
    co_await route->result();
}

QWidget *placeholderBody(const QString &title, const QString &key) { return new SlotPlaceholder(key, title); }

// ---- slots ----

SlotPlaceholder::SlotPlaceholder(const QString &key, const QString &title, QWidget *parent) : QWidget(parent) {
    setObjectName(key);
    // The style is a function of the theme data, so the muted colour is looked up from the theme
    // rather than fixed here.
    title_ = new KaldroText(title, [](const ThemeData &d) { return d.type.titleMedium.withColor(d.kaldro.neutrals.muted); },
                            this);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    Column{.margins = Margins::all(16), .items = {Cell{.item = title_, .stretch = 1}}}.attachTo(this);
}

void SlotPlaceholder::setTitle(const QString &title) { title_->setText(title); }

void SlotPlaceholder::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kaldro::KaldroTheme::of(this).neutrals.page);
}

}  // namespace tolvu
