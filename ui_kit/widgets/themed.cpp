/*
 * Ties widgets to the theme and the text tables, and supplies the drawing, scrolling and measuring
 * helpers around them. A follower object hangs on a widget as its child, watches the events that
 * can change the widget's tree, and calls its restyle callback at once and on each change the
 * theme service signals. The text label hands its own restyle to such a follower, so a theme
 * change ends in a new font, palette and layout request. Icons instead ask for their colour while
 * painting.
 */
#include "ui_kit/widgets/themed.h"

#include "ui_kit/i18n/text_scope.h"
#include "ui_kit/theme/scrolling.h"
#include "ui_kit/theme/theme_service.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kaldro {

namespace {
// Finds the service of the widget's tree whenever the tree may have changed, and listens to it.
class ThemeFollower : public QObject {
public:
    // The widget is the parent, so the follower, its filter and its connection end together with
    // the widget that the callback captures.
    ThemeFollower(QWidget *widget, std::function<void()> restyle)
        : QObject(widget), widget_(widget), restyle_(std::move(restyle)) {
        widget->installEventFilter(this);
        attach(true);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == widget_) {
            switch (event->type()) {
                case QEvent::Polish:
                case QEvent::ParentChange:
                case QEvent::Show:
                    attach(false);
                    break;
                default:
                    break;
            }
        }
        // The event is only observed; returning true would keep it from the widget.
        return false;
    }

private:
    void attach(bool first) {
        ThemeService *service = ThemeService::of(widget_);
        // On the first call both pointers are null when the tree has no service yet; without the
        // flag such a widget would stay unstyled until it joined one.
        if (service == service_ && !first) return;
        // A widget that moved must stop listening to its former service, or changes there would
        // still restyle it.
        disconnect(connection_);
        service_ = service;
        if (service) connection_ = connect(service, &ThemeService::changed, this, [this] { restyle_(); });
        restyle_();
    }

    QWidget *widget_;
    std::function<void()> restyle_;
    // Turns null when the service is destroyed, so the next comparison never meets a dangling
    // address.
    QPointer<ThemeService> service_;
    QMetaObject::Connection connection_;
};
}  // namespace

void followTheme(QWidget *widget, std::function<void()> restyle) { new ThemeFollower(widget, std::move(restyle)); }

void followTexts(QWidget *widget, std::function<void()> retext) {
    // The widget is the connection's context, so retext is no longer called once the widget is
    // gone.
    QObject::connect(&TextScope::instance(), &TextScope::changed, widget, retext);
    retext();
}

KaldroText::KaldroText(Style style, QWidget *parent) : KaldroText(QString(), std::move(style), parent) {}

KaldroText::KaldroText(const QString &text, Style style, QWidget *parent)
    : QLabel(text, parent), style_(std::move(style)) {
    // Inside a scroll area the role would follow the viewport's base and miss the style's colour.
    setForegroundRole(QPalette::WindowText);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // Restyles before returning, so style_ has to be set by then, as the initialiser list does.
    followTheme(this, [this] { restyle(); });
}

void KaldroText::setStyle(Style style) {
    style_ = std::move(style);
    restyle();
}

void KaldroText::setMaxScale(double factor) {
    maxScale_ = factor;
    restyle();
}

void KaldroText::restyle() {
    if (!style_) return;
    const TextStyle style = style_(*ThemeData::of(this));
    double scale = uiScale(this);
    // With a size of 14, a scale of 1.5 and a limit of 1.2, the text is 16.8 pixels instead of 21.
    if (maxScale_ > 0) scale = std::min(scale, maxScale_);
    pixelSize_ = style.size * scale;
    setFont(style.font(scale));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, style.color);
    // A disabled label keeps the style's colour instead of the palette's greyed one.
    p.setColor(QPalette::Disabled, QPalette::WindowText, style.color);
    setPalette(p);
    updateGeometry();
}

// Looks for a stored measurement whose every input still matches, so a new text, font or margin
// needs no explicit reset. The cheap comparisons come first, as the chain stops at the first
// difference.
int KaldroText::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    for (const Measured &m : measured_)
        if (m.width == width && m.wrap == wordWrap() && m.margins == margins && m.margin == margin() &&
            m.indent == indent() && m.format == textFormat() && m.text == text() && m.font == font())
            return m.height;
    Measured &m = measured_[nextMeasured_];
    // The two slots take turns: after 300 and 200 are measured both answer from the store, and a
    // third width of 250 replaces 300.
    nextMeasured_ = 1 - nextMeasured_;
    m = {width, QLabel::heightForWidth(width), text(), font(), margins, margin(), indent(), textFormat(), wordWrap()};
    return m.height;
}

KaldroIconView::KaldroIconView(KaldroIcon icon, double size, Colour colour, QWidget *parent)
    : QWidget(parent), icon_(std::move(icon)), size_(size), colour_(std::move(colour)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks on the icon reach the control it lies on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KaldroIconView::setIcon(KaldroIcon icon) {
    icon_ = std::move(icon);
    update();
}

// Rounded up so a fractional size is not cut off: 18.5 asks for 19.
QSize KaldroIconView::sizeHint() const { return QSize(int(std::ceil(size_)), int(std::ceil(size_))); }

void KaldroIconView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    icon_.paint(p, QRectF(0, 0, size_, size_), colour_(KaldroTheme::of(this)));
}

void paintBox(QPainter &painter, const QRectF &rect, const QColor &fill, double radius, const Border &border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (border.width > 0 && border.color.alpha() > 0) {
        // The border as a ring, so a translucent fill never shows through it; the ring is the
        // two outlines filled odd-even, which a path subtraction would compute at many times
        // the cost on every paint.
        QPainterPath ring, inner;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRoundedRect(rect, radius, radius);
        const double w = border.width;
        const QRectF in = rect.adjusted(w, w, -w, -w);
        // Keeps the two curves parallel: radius 12 with a border of 2 gives 10 inside, and a
        // border wider than the radius gives square inner corners.
        const double r = std::max(0.0, radius - w);
        inner.addRoundedRect(in, r, r);
        // A 4 by 4 box with a border of 2 has no inside left; ring still holds only the outer
        // outline here, so it fills solid.
        if (in.isEmpty()) {
            painter.fillPath(ring, border.color);  // all border
            painter.restore();
            return;
        }
        if (fill.alpha() > 0) painter.fillPath(inner, fill);
        ring.addPath(inner);
        painter.fillPath(ring, border.color);
    } else if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        painter.fillPath(path, fill);
    }
    painter.restore();
}

QScrollArea *kaldroScrollArea(QWidget *content, QWidget *parent, Qt::Orientations axes) {
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control, never to the scrolling box itself.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setBackgroundRole(QPalette::NoRole);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    // Has to follow setWidget, which switches the content's background fill on.
    content->setAutoFillBackground(false);
    KaldroScrollBehavior::install(area, axes);
    return area;
}

namespace {
class GapFollower : public QObject {
public:
    explicit GapFollower(QWidget *holder) : QObject(holder), holder_(holder) {}

protected:
    // These two events tell of the widget's own show and hide even while the holder is hidden; a
    // plain Show would not arrive then, and the holder could never come back.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::ShowToParent) holder_->show();
        if (event->type() == QEvent::HideToParent) holder_->hide();
        return false;
    }

private:
    QWidget *holder_;
};
}  // namespace

QWidget *withGapAbove(QWidget *widget, int gap) {
    // The parent is read before addWidget moves the widget into the holder.
    auto *holder = new QWidget(widget->parentWidget());
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(0, gap, 0, 0);
    box->addWidget(widget);
    // A widget not shown yet also counts as hidden, so only an explicit hide carries over to the
    // holder.
    if (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden()) holder->hide();
    widget->installEventFilter(new GapFollower(holder));
    return holder;
}

// Gives 0 for null. A negative height-for-width falls back to the size hint; a wrapped text asking
// for 60 under a maximum of 48 gets 48.
int heightAt(const QWidget *widget, int width) {
    if (!widget) return 0;
    const int h = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    const int asked = std::max(h >= 0 ? h : widget->sizeHint().height(), widget->minimumSizeHint().height());
    // The upper bound is raised to the minimum because std::clamp is undefined when its bounds
    // cross.
    return std::clamp(asked, widget->minimumHeight(), std::max(widget->minimumHeight(), widget->maximumHeight()));
}

int naturalWidth(const QWidget *widget) {
    if (!widget) return 0;
    const int asked = std::max(widget->sizeHint().width(), widget->minimumSizeHint().width());
    return std::clamp(asked, widget->minimumWidth(), std::max(widget->minimumWidth(), widget->maximumWidth()));
}

double onScreenKeyboardHeight() {
    const QInputMethod *input = QGuiApplication::inputMethod();
    return input && input->isVisible() ? input->keyboardRectangle().height() : 0;
}

TextStyle kaldroBaseStyle(const ThemeData &data) { return data.type.bodyMedium; }

}  // namespace kaldro
