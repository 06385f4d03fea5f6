#pragma once
// How every scroll area of the program scrolls. KaldroScrollBehavior::install puts it on
// one area: Qt's own scroll bars go and a thin overlay KaldroScrollbar shows while the
// content moves; any pointer (mouse, pen, a finger through Windows' mouse emulation)
// drags the content; a list that only runs sideways turns a plain vertical wheel into
// sideways scrolling (WheelScrollsAcross). A page view gets StillPagePhysics instead:
// its pages change only when the program moves them.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;
class QScrollBar;
class QTimer;
class QVariantAnimation;
class QWheelEvent;

namespace kaldro {

class KaldroScrollbar;

class KaldroScrollBehavior : public QObject {
    Q_OBJECT
public:
    // axes: the directions the content runs in (and may be dragged along).
    static KaldroScrollBehavior *install(QAbstractScrollArea *area, Qt::Orientations axes = Qt::Vertical);
    static KaldroScrollBehavior *installPages(QAbstractScrollArea *area, Qt::Orientation axis);
    static KaldroScrollBehavior *of(const QAbstractScrollArea *area);
    ~KaldroScrollBehavior() override;

    QAbstractScrollArea *area() const;
    Qt::Orientations axes() const { return axes_; }
    bool pages() const { return pages_; }
    // Dragging moves the content along this axis (never for pages).
    bool drags(Qt::Orientation axis) const { return !pages_ && axes_.testFlag(axis); }
    KaldroScrollbar *scrollbar(Qt::Orientation orientation) const;

private:
    KaldroScrollBehavior(QAbstractScrollArea *area, Qt::Orientations axes, bool pages);
    void buildScrollbar(QAbstractScrollArea *area);
    void buildOverscrollIndicator(QAbstractScrollArea *area);
    void getScrollPhysics(QAbstractScrollArea *area);

    Qt::Orientations axes_;
    bool pages_;
    QPointer<KaldroScrollbar> vertical_;
    QPointer<KaldroScrollbar> horizontal_;
};

// The thumb only, in the muted text colour at half opacity; it shows while the area
// scrolls and fades 700 ms after it stops. Not interactive.
class KaldroScrollbar : public QWidget {
    Q_OBJECT
public:
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    static constexpr double kThickness = 3;
#else
    static constexpr double kThickness = 4;
#endif
    static constexpr double kMinThumbLength = 24;
    static constexpr double kMainAxisMargin = 4;
    static constexpr double kCrossAxisMargin = 2;
    static constexpr int kFadeDelayMs = 700;
    static constexpr int kFadeMs = 300;

    KaldroScrollbar(QAbstractScrollArea *area, Qt::Orientation orientation);

    Qt::Orientation orientation() const { return orientation_; }
    double thumbOpacity() const { return opacity_; }
    // In this widget's coordinates (it covers the viewport); empty when nothing scrolls.
    QRectF thumbRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void scrolled();
    void fade();
    void place();
    QScrollBar *bar() const;

    QPointer<QAbstractScrollArea> area_;
    Qt::Orientation orientation_;
    QTimer *fadeDelay_;
    QVariantAnimation *fading_;
    double opacity_ = 0;
};

// A plain vertical wheel over a list that runs sideways moves it sideways as far as it
// would move a vertical list; at the list's end the wheel is left to the enclosing view.
class WheelScrollsAcross : public QObject {
    Q_OBJECT
public:
    explicit WheelScrollsAcross(QAbstractScrollArea *area);

    // The value the sideways bar jumps to, or nothing when the event is not the list's.
    static std::optional<int> target(const QScrollBar &bar, const QWheelEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAbstractScrollArea> area_;
};

// Refuses every offset the user gives a page view (wheel, trackpad, drags): the wheel
// passes on to the enclosing view, and dragging never starts on it.
class StillPagePhysics : public QObject {
    Q_OBJECT
public:
    explicit StillPagePhysics(QAbstractScrollArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

}  // namespace kaldro
