/*
 * Sizes, places and animates modal dialog cards, and supplies a frame that gives them a header, a
 * scrolling body and an optional footer. openKaldroDialog() creates a route over a screen; the
 * route measures that screen's top bar through topBarEdge(), turns it into a DialogLayout, and
 * place() uses this to fit the card around its content. KaldroDialogFrame reports the height it
 * needs at a given width, and when it gets less, arrange() takes the shortfall from the body
 * first. heightForWidth(), arrange() and paintEvent() reserve the same one-pixel rows for dividers
 * and have to change together.
 */
#include "ui_kit/widgets/kaldro_dialog.h"

#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QPainter>
#include <QPainterPath>
#include <QQueue>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kaldro {

using namespace layouting;

DialogLayout DialogLayout::forWindow(QSizeF window, std::optional<double> barEdge, double maxWidth, double safeTop) {
    DialogLayout layout;
    layout.maxWidth = maxWidth;
    const bool compact = window.width() < kCompactWidth;
    // A narrow window without a measured bar is treated as if its bar ended at kCompactBar; a
    // wider one gets top = 0 and plain centring.
    if (!barEdge && compact) barEdge = kCompactBar;
    layout.capHeight = compact || window.height() >= kTallWindow;
    // The card's top edge stays 8 px below the bar's bottom edge, in window coordinates.
    layout.top = barEdge ? std::max(0.0, *barEdge + kBarGap - safeTop - kAreaPadding) : 0;
    return layout;
}

double DialogLayout::maxCardWidth(QSizeF area) const { return std::max(0.0, std::min(maxWidth, area.width())); }

// With capHeight the card never exceeds the room below top, so place() cannot reach its branch
// that covers the bar.
double DialogLayout::maxCardHeight(QSizeF area) const {
    return std::max(0.0, capHeight ? area.height() - top : area.height());
}

QRectF DialogLayout::place(QSizeF area, QSizeF card) const {
    const double x = (area.width() - card.width()) / 2;
    const double centred = (area.height() - card.height()) / 2;
    // Centred, but never higher than top; a card taller than the room below top (only
    // without capHeight) is simply centred and may cover the bar.
    const double y = card.height() > area.height() - top ? centred : std::max(top, centred);
    return QRectF(QPointF(x, y), card);
}

KaldroTopBarMark::KaldroTopBarMark(QWidget *child, QWidget *parent) : QWidget(parent) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    setChild(child);
}

void KaldroTopBarMark::setChild(QWidget *child) {
    QLayout *box = layout();
    while (QLayoutItem *item = box->takeAt(0)) {
        // The layout item does not own its widget, so both are disposed of separately.
        // deleteLater() lets the old child finish an event it is still handling.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (child) box->addWidget(child);
}

namespace {
QWidget *outermost(const QWidget *widget) {
    auto *w = const_cast<QWidget *>(widget);
    while (w->parentWidget()) w = w->parentWidget();
    return w;
}

// Breadth first, level by level in child order; other routes and windows are not below it.
const KaldroTopBarMark *firstMarkBelow(const QWidget *frame) {
    QQueue<const QWidget *> queue;
    queue.enqueue(frame);
    while (!queue.isEmpty()) {
        // The starting frame is not put through the tests below, so a search can begin at a route
        // even though nested routes are skipped. isHidden() is true for explicitly hidden widgets,
        // not for those merely waiting for a parent to be shown.
        const QWidget *w = queue.dequeue();
        if (auto *mark = qobject_cast<const KaldroTopBarMark *>(w)) return mark;
        for (QObject *child : w->children()) {
            auto *cw = qobject_cast<QWidget *>(child);
            // Hidden pages (a stack's other screens) hold no bar of this screen.
            if (!cw || cw->isWindow() || cw->isHidden() || qobject_cast<KaldroRoute *>(cw)) continue;
            queue.enqueue(cw);
        }
    }
    return nullptr;
}
}  // namespace

std::optional<double> topBarEdge(const QWidget *screen) {
    if (!screen) return std::nullopt;
    const QWidget *route = KaldroRoute::of(screen);
    // Searches the screen first and then one ancestor at a time, so the nearest bar wins over one
    // further out.
    for (const QWidget *frame = screen; frame; frame = frame->parentWidget()) {
        if (const KaldroTopBarMark *mark = firstMarkBelow(frame)) {
            // Found but not laid out, not shown or detached: no edge, as if there were no bar.
            if (!mark->isVisible() || mark->width() <= 0 || mark->height() <= 0) return std::nullopt;
            return mark->mapTo(outermost(mark), QPoint(0, mark->height())).y();
        }
        // Tested after the search, so the route or window itself is still covered but nothing
        // beyond it.
        if (frame == route || frame->isWindow()) break;
    }
    return std::nullopt;
}

namespace {
// The rounded surface of the card.
class DialogCard : public RoutePanel {
public:
    using RoutePanel::RoutePanel;

protected:
    // The outline and the painted box use the same radius; changing one alone would make them
    // disagree at the corners.
    QPainterPath shape() const override {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), KaldroDialogRoute::kRadius, KaldroDialogRoute::kRadius);
        return path;
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintBox(p, rect(), KaldroTheme::of(this).neutrals.surface, KaldroDialogRoute::kRadius);
    }
};
}  // namespace

KaldroDialogRoute::KaldroDialogRoute(QWidget *screen, const RouteBuilder &builder, bool barrierDismissible,
                                     double maxWidth)
    : KaldroRoute(RouteStack::of(screen)->window(), RouteKind::dialog, barrierDismissible, KaldroMotion::kEntranceMs) {
    // Taken once: the dialog stays where it opened while the window is resized.
    layout_ = DialogLayout::forWindow(parentWidget()->size(), topBarEdge(screen), maxWidth);
    // Comes after layout_ is set, because place() reads it.
    open(new DialogCard(this), builder);
}

void KaldroDialogRoute::place() {
    QWidget *body = content();
    if (!panel() || !body) return;
    const double pad = DialogLayout::kAreaPadding;
    const QRectF area = QRectF(rect()).adjusted(pad, pad, -pad, -pad - onScreenKeyboardHeight());
    // A small window or a tall on-screen keyboard can make the area negative; room is then clamped
    // to zero.
    const QSizeF room = area.size().expandedTo(QSizeF(0, 0));
    const double limit = layout_.maxCardWidth(room);
    // A body with an expanding width policy, such as KaldroDialogFrame, takes the full limit.
    // Others get their natural width up to that limit.
    const bool stretches = body->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    const double natural = naturalWidth(body);
    const int width = int(std::floor(stretches ? limit : std::min(limit, natural)));
    // The height is asked for at the final width, since wrapped text gets taller as the card gets
    // narrower.
    const int height = int(std::min<double>(layout_.maxCardHeight(room), heightAt(body, width)));
    // DialogLayout works in coordinates that start at the area's corner, so the result is moved
    // back into the route's own.
    const QRectF card = layout_.place(room, QSizeF(width, height)).translated(area.topLeft());
    panel()->setGeometry(QRect(QPoint(int(std::round(card.x())), int(std::round(card.y()))), QSize(width, height)));
}

void KaldroDialogRoute::animate(double t) {
    // At t = 0.25 the card has a quarter of its opacity and sits three quarters of kRise below its
    // place. At the end an effect already on the panel is reset, and none is requested if there is
    // none.
    if (t < 1) {
        if (KaldroMotionEffect *effect = KaldroMotionEffect::on(panel())) {
            effect->setOpacity(t);
            effect->setOffset(QPointF(0, (1 - t) * kRise));
        }
    } else if (auto *effect = qobject_cast<KaldroMotionEffect *>(panel()->graphicsEffect())) {
        effect->setOpacity(1);
        effect->setOffset({});
    }
}

QColor KaldroDialogRoute::barrierColour() const { return ThemeData::of(this)->dialog.barrier; }

QCoro::Task<std::any> openKaldroDialog(QWidget *screen, RouteBuilder builder, bool barrierDismissible, double maxWidth) {
    if (!screen) co_return std::any();
    auto *route = new KaldroDialogRoute(screen, builder, barrierDismissible, maxWidth);
    // The result is held in the coroutine itself, so the wait does not go through the route
    // pointer. Without a screen the caller gets an empty std::any at once.
    RouteResult result = route->result();
    co_return co_await result;
}

KaldroCloseButton::KaldroCloseButton(std::function<void()> onPressed, QWidget *parent) : KaldroPressable(parent) {
    addKey(this, QStringLiteral("kaldroClose"));
    setBorderRadius(kSize / 2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnTap(std::move(onPressed));
    followTexts(this, [this] {
        setToolTip(KaldroStrings::of().close());
        setAccessibleName(KaldroStrings::of().close());
    });
}

QSize KaldroCloseButton::sizeHint() const { return QSize(int(kSize), int(kSize)); }

void KaldroCloseButton::paintContent(QPainter &painter) {
    const KaldroNeutrals &n = KaldroTheme::of(this).neutrals;
    paintBox(painter, rect(), n.page, std::min(width(), height()) / 2.0);
    // QRect::center() is a whole pixel at or before the true middle; the half pixel moves the icon
    // back towards it.
    const QRectF icon(QPointF(rect().center()) - QPointF(kIcon / 2 - 0.5, kIcon / 2 - 0.5), QSizeF(kIcon, kIcon));
    KaldroIcon::close().paint(painter, icon, n.ink);
}

// Text scaling may enlarge the title up to 30 px, and a larger title does not grow at all. A size
// of 20 has a largest factor of 1.5, so a scale of 2 gives 30; a size of 32 stays at 32. Scales
// below 1 still shrink it. The constructor passes the same limit to setMaxScale().
double KaldroDialogFrame::titlePixelSize(double titleSize, double textScale) {
    return titleSize * std::min(textScale, std::max(1.0, 30 / titleSize));
}

KaldroDialogFrame::KaldroDialogFrame(KaldroDialogFrameFields fields, QWidget *parent)
    : QWidget(parent), fields_(std::move(fields)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    header_ = new QWidget(this);
    const double titleSize = fields_.titleSize;
    eyebrow_ = new KaldroText([](const ThemeData &d) { return d.type.bodySmall.withSize(13).withColor(d.kaldro.neutrals.muted); },
                              header_);
    title_ = new KaldroText(
        [titleSize](const ThemeData &d) {
            TextStyle s = d.type.headlineSmall.withSize(titleSize).withWeight(700).withColor(d.kaldro.neutrals.ink);
            s.height = 1.25;
            return s;
        },
        header_);
    title_->setMaxScale(std::max(1.0, 30 / titleSize));
    subtitle_ = new KaldroText([](const ThemeData &d) { return d.type.bodyMedium.withSize(14).withColor(d.kaldro.neutrals.secondary); },
                               header_);
    for (KaldroText *label : {eyebrow_, title_, subtitle_}) label->setWordWrap(true);
    subtitle_->setContentsMargins(0, 2, 0, 0);
    if (fields_.onClose) close_ = new KaldroCloseButton(fields_.onClose, header_);
    Row{.margins = {.left = 24, .top = 20, .right = 16, .bottom = 12},
        .items = {Cell{.item = Column{.items = {eyebrow_, title_, subtitle_}}, .stretch = 1},
                  When{.shown = close_ != nullptr, .items = {Space{12}, Cell{.item = close_, .align = Qt::AlignTop}}}}}
        .attachTo(header_);
    // The setters run once the labels are in the header's layout; they fill in the texts and hide
    // an absent eyebrow or subtitle.
    setEyebrow(fields_.eyebrow);
    setTitle(fields_.title);
    setSubtitle(fields_.subtitle);

    auto *bodyBox = new QWidget;
    const QMarginsF &pad = fields_.bodyPadding;
    Column{.margins = {.left = int(pad.left()),
                       .top = int(pad.top()),
                       .right = int(pad.right()),
                       .bottom = int(pad.bottom())},
           .items = {fields_.body}}
        .attachTo(bodyBox);
    bodyArea_ = kaldroScrollArea(bodyBox, this);
    // a body that grows or shrinks after opening asks its dialog for a card of the new size
    bodyBox->installEventFilter(this);

    if (fields_.footer) {
        footerBox_ = new QWidget(this);
        Column{.margins = {.left = 24, .top = 12, .right = 24, .bottom = 16}, .items = {fields_.footer}}.attachTo(
            footerBox_);
    }
    // A theme change can alter text heights, so the needed size is announced and the parts are
    // placed again even if the frame keeps its size.
    followTheme(this, [this] {
        updateGeometry();
        arrange();
    });
}

bool KaldroDialogFrame::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::LayoutRequest && bodyArea_ && watched == bodyArea_->widget()) {
        updateGeometry();
        arrange();
    }
    // The request is passed on, so the body box still handles its own layout.
    return QWidget::eventFilter(watched, event);
}

void KaldroDialogFrame::setTitle(const QString &title) {
    fields_.title = title;
    title_->setText(title);
    updateGeometry();
}

void KaldroDialogFrame::setEyebrow(const std::optional<QString> &eyebrow) {
    fields_.eyebrow = eyebrow;
    eyebrow_->setText(eyebrow.value_or(QString()));
    // Presence decides, not length: an empty string that is set keeps the label visible.
    // setSubtitle() follows the same rule.
    eyebrow_->setVisible(eyebrow.has_value());
    updateGeometry();
}

void KaldroDialogFrame::setSubtitle(const std::optional<QString> &subtitle) {
    fields_.subtitle = subtitle;
    subtitle_->setText(subtitle.value_or(QString()));
    subtitle_->setVisible(subtitle.has_value());
    updateGeometry();
}

int KaldroDialogFrame::headerHeight(int width) const { return heightAt(header_, width); }

int KaldroDialogFrame::bodyHeight(int width) const { return heightAt(bodyArea_->widget(), width); }

int KaldroDialogFrame::footerHeight(int width) const { return footerBox_ ? heightAt(footerBox_, width) : 0; }

// A header of 80 with divider, a body of 200 and a footer of 60 need 80 + 1 + 200 + 1 + 60 = 342.
int KaldroDialogFrame::heightForWidth(int width) const {
    return headerHeight(width) + (fields_.headerDivider ? 1 : 0) + bodyHeight(width) +
           (footerBox_ ? 1 + footerHeight(width) : 0);
}

QSize KaldroDialogFrame::sizeHint() const {
    int width = header_->sizeHint().width();
    width = std::max(width, bodyArea_->widget()->sizeHint().width());
    if (footerBox_) width = std::max(width, footerBox_->sizeHint().width());
    return QSize(width, heightForWidth(width));
}

// The minimum height of 0 lets the frame be made shorter than its content.
QSize KaldroDialogFrame::minimumSizeHint() const { return QSize(header_->minimumSizeHint().width(), 0); }

void KaldroDialogFrame::resizeEvent(QResizeEvent *event) {
    arrange();
    QWidget::resizeEvent(event);
}

// The header is served first, the footer from what remains, and the body gets the rest, down to
// zero. With the parts that need 342, a height of 300 puts the footer at 240 and leaves the body
// rows 81 to 238, which is 158 instead of 200.
void KaldroDialogFrame::arrange() {
    const int w = width(), h = height();
    const int header = std::min(h, headerHeight(w));
    header_->setGeometry(0, 0, w, header);
    const int top = header + (fields_.headerDivider ? 1 : 0);
    int bottom = h;
    if (footerBox_) {
        const int footer = std::min(std::max(0, h - top), footerHeight(w));
        footerBox_->setGeometry(0, h - footer, w, footer);
        bottom = h - footer - 1;
    }
    bodyArea_->setGeometry(0, top, w, std::max(0, bottom - top));
}

void KaldroDialogFrame::paintEvent(QPaintEvent *) {
    const QColor line = ThemeData::of(this)->divider.color;
    QPainter p(this);
    // QRect::bottom() is the last row inside the rectangle, so the line falls on the free row that
    // arrange() leaves below the header. The footer's line uses the free row above it.
    if (fields_.headerDivider) p.fillRect(QRect(0, header_->geometry().bottom() + 1, width(), 1), line);
    if (footerBox_) p.fillRect(QRect(0, footerBox_->geometry().top() - 1, width(), 1), line);
}

}  // namespace kaldro
