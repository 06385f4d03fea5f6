/*
 * Opens a route as a side panel or a bottom sheet and builds the content widget usually put in it.
 * The form is decided once, when the route is constructed, and the panel's shape, margins,
 * geometry and motion branch on that flag. The route measures its body through height-for-width,
 * which the content widget answers with the full height of its scrolled column, so a sheet is as
 * tall as its content until the window runs out and scrolling takes over. A caller awaits the
 * route's result; the content's close button pops the route it finds itself in.
 */
#include "ui_kit/widgets/kaldro_sheet.h"

#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/themed.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kaldro {

namespace {
// The sheet's surface: a rounded panel with a hairline, or a bottom sheet with its handle.
class SheetPanel : public RoutePanel {
public:
    SheetPanel(QWidget *parent, bool side) : RoutePanel(parent), side_(side) {}

protected:
    // The top margin keeps the body below the drag handle. place() adds the same kHandleArea to
    // the body's height, so the two must change together or the body loses room or gains a blank
    // strip.
    QMargins contentMargins() const override {
        return side_ ? QMargins() : QMargins(0, int(KaldroSheetRoute::kHandleArea), 0, 0);
    }
    QPainterPath shape() const override {
        const QRectF box(rect());
        QPainterPath path;
        if (side_) {
            path.addRoundedRect(box, KaldroSheetRoute::kPanelRadius, KaldroSheetRoute::kPanelRadius);
            return path;
        }
        // Rounded at the top only.
        const double r = ThemeData::of(this)->bottomSheet.topRadius;
        // Qt caps the radius at half the box, so the rounding at the top stays in the upper half.
        // Uniting with a plain rectangle over the lower half squares off the bottom corners: in a
        // box 400 high it covers 200 to 400.
        path.addRoundedRect(box, r, r);
        QPainterPath lower;
        lower.addRect(box.adjusted(0, box.height() / 2, 0, 0));
        return path.united(lower);
    }
    void paintEvent(QPaintEvent *) override {
        const auto data = ThemeData::of(this);
        const KaldroNeutrals &n = data->kaldro.neutrals;
        QPainter p(this);
        if (side_) {
            paintBox(p, rect(), n.surface, KaldroSheetRoute::kPanelRadius, Border{.width = 1, .color = n.line});
            return;
        }
        const BottomSheetStyle &s = data->bottomSheet;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(s.background);
        p.drawPath(shape());
        if (s.showDragHandle) {
            p.setBrush(s.dragHandle);
            // The handle is 32 by 4 and centred across; 22 above it, 4 of its own and 22 below
            // fill the 48 of kHandleArea.
            p.drawRoundedRect(QRectF(width() / 2.0 - 16, 22, 32, 4), 2, 2);
        }
    }

private:
    bool side_;
};
}  // namespace

// The width is tested here and not again: with sidePanel set, a window 1024 wide gets the panel
// and one 1023 wide the bottom sheet, and later resizing keeps that form. side_ is set before
// open() because the panel takes it.
KaldroSheetRoute::KaldroSheetRoute(QWidget *screen, const RouteBuilder &builder, bool sidePanel)
    : KaldroRoute(RouteStack::of(screen)->window(), RouteKind::sheet, true, KaldroMotion::kEntranceMs),
      side_(sideAt(RouteStack::of(screen)->window()->width(), sidePanel)) {
    open(new SheetPanel(this, side_), builder);
}

// Without a panel or body there is nothing to place yet. A side panel in a 1280 by 800 window
// stands at x 1280 - 12 - 440 = 828, y 12, and is 800 - 24 = 776 high.
void KaldroSheetRoute::place() {
    QWidget *body = content();
    if (!panel() || !body) return;
    const QRect r = rect();
    if (side_) {
        const int m = int(kPanelMargin);
        panel()->setGeometry(r.width() - m - int(kPanelWidth), m, int(kPanelWidth), std::max(0, r.height() - 2 * m));
        return;
    }
    const int width = std::min(r.width(), int(kSheetMaxWidth));
    // The sheet rests on the keyboard's top edge, not the window's bottom. In a window 800 by 600
    // with a keyboard of 200, room is 400; a body of 300 needs 348 with the handle area, so the
    // sheet is 640 wide at x 80, y 52. A taller body is held to 400.
    const int room = std::max(0, r.height() - int(onScreenKeyboardHeight()));
    const int height = std::min(room, int(kHandleArea) + heightAt(body, width));
    panel()->setGeometry((r.width() - width) / 2, room - height, width, height);
}

// t runs from hidden at 0 to in place at 1. The side panel fades while sliding 24 from the right,
// so at t = 0.25 it has opacity 0.25 and offset 18; the bottom sheet stays opaque and rises by its
// own height.
void KaldroSheetRoute::animate(double t) {
    const QPointF away = side_ ? QPointF(kPanelSlide, 0) : QPointF(0, panel()->height());
    if (t < 1) {
        if (KaldroMotionEffect *effect = KaldroMotionEffect::on(panel())) {
            effect->setOpacity(side_ ? t : 1);
            effect->setOffset(away * (1 - t));
        }
    } else if (auto *effect = qobject_cast<KaldroMotionEffect *>(panel()->graphicsEffect())) {
        // At rest an effect already on the panel is set back to neutral, else the last step below
        // 1 would leave it slightly shifted or faint. This branch only looks for an effect and
        // does not ask for one.
        effect->setOpacity(1);
        effect->setOffset({});
    }
}

QColor KaldroSheetRoute::barrierColour() const { return ThemeData::of(this)->bottomSheet.barrier; }

QCoro::Task<std::any> openKaldroSheet(QWidget *screen, RouteBuilder builder, bool sidePanel) {
    if (!screen) co_return std::any();
    auto *route = new KaldroSheetRoute(screen, builder, sidePanel);
    // The result is taken before waiting, so the route pointer is not used after the coroutine
    // resumes. A null screen ends above with an empty value.
    RouteResult result = route->result();
    co_return co_await result;
}

KaldroRoundButton::KaldroRoundButton(KaldroIcon icon, const QString &tooltip, std::function<void()> onTap,
                                     QWidget *parent)
    : KaldroPressable(parent), icon_(std::move(icon)) {
    setBorderRadius(12);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTooltip(tooltip);
    setOnTap(std::move(onTap));
}

void KaldroRoundButton::setTooltip(const QString &tooltip) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

double KaldroRoundButton::diameter() const { return KaldroSizes::touchTarget(this, kDiameter); }

QSize KaldroRoundButton::sizeHint() const {
    // Rounded up, so a fractional diameter does not lose its last partial pixel.
    const int d = int(std::ceil(diameter()));
    return QSize(d, d);
}

void KaldroRoundButton::paintContent(QPainter &painter) {
    const KaldroNeutrals &n = KaldroTheme::of(this).neutrals;
    // The smallest of the three keeps the disc a circle: a button squeezed to 60 by 40 gets a disc
    // of 40, and a stretched one stays at its diameter. The icon keeps its size either way.
    const double d = std::min({double(width()), double(height()), diameter()});
    const QRectF circle(QPointF(rect().center()) - QPointF(d / 2 - 0.5, d / 2 - 0.5), QSizeF(d, d));
    paintBox(painter, circle, n.page, d / 2);
    const QRectF icon(circle.center() - QPointF(kIcon / 2, kIcon / 2), QSizeF(kIcon, kIcon));
    icon_.paint(painter, icon, n.ink);
}

KaldroSheet::KaldroSheet(const QString &title, const QList<QWidget *> &children, QWidget *action, QWidget *parent)
    : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The title wraps, so the height depends on the width; the flag makes a parent layout ask
    // heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(20, 0, 20, 20 + int(onScreenKeyboardHeight()));
    box->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    title_ = new KaldroText(title,
                            [](const ThemeData &d) {
                                return d.type.titleLarge.withSize(22).withWeight(700).withColor(d.kaldro.neutrals.ink);
                            },
                            column);
    title_->setWordWrap(true);
    row->addWidget(title_, 1);
    close_ = new KaldroRoundButton(KaldroIcon::close(), KaldroStrings::of().close(),
                                   [this] {
                                       // The route is looked up at the tap, as the sheet may be
                                       // put into one after construction; outside a route the tap
                                       // does nothing.
                                       if (KaldroRoute *route = KaldroRoute::of(this)) route->pop();
                                   },
                                   column);
    // Top alignment keeps the button beside the first line when the title wraps.
    row->addWidget(close_, 0, Qt::AlignTop);
    box->addLayout(row);
    // Null children are skipped along with their spacing, so optional items leave no gap. Adding a
    // widget to the layout makes the column its parent and owner.
    for (QWidget *child : children) {
        if (!child) continue;
        box->addSpacing(14);
        box->addWidget(child);
    }
    if (action) {
        box->addSpacing(16);
        box->addWidget(action);
    }
    // As tall as it needs: a taller panel leaves the room below.
    box->addStretch(1);
    area_ = kaldroScrollArea(column, this);
    followTexts(this, [this] { close_->setTooltip(KaldroStrings::of().close()); });
}

void KaldroSheet::setTitle(const QString &title) {
    // A new title may wrap to another number of lines, so the parent layout is told that the
    // height may have changed.
    title_->setText(title);
    updateGeometry();
}

// Measures the column inside the scroll area, not the area itself, whose own hint would not tell
// the full height of the content.
int KaldroSheet::heightForWidth(int width) const { return heightAt(area_->widget(), width); }

QSize KaldroSheet::sizeHint() const {
    const QSize inner = area_->widget()->sizeHint();
    return QSize(inner.width(), heightForWidth(inner.width()));
}

void KaldroSheet::resizeEvent(QResizeEvent *event) {
    // The sheet has no layout of its own, so the scroll area is fitted to it by hand.
    area_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

}  // namespace kaldro
