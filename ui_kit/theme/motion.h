#pragma once
// Motion: 100 ms for state changes of controls, 220 ms for whatever enters the screen,
// along an ease-out cubic curve, and none at all when the platform asks to reduce
// motion. Every duration goes through KaldroMotion::of (or Motion::duration).
//
// A moving widget carries one KaldroMotionEffect that combines opacity, offset and
// scale, so a fade-in and a press scale can run on it together; the effect is taken
// off again once everything is at rest (an effect renders the widget through a pixmap).

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QObject>
#include <QPointF>
#include <QPointer>

class QVariantAnimation;
class QWidget;

namespace kaldro {

class KaldroMotion {
public:
    static constexpr int kControlMs = 100;   // selection, tiles, segments, the press scale
    static constexpr int kEntranceMs = 220;  // pages, dialogs, sheets, blocks
    static QEasingCurve curve() { return QEasingCurve(QEasingCurve::OutCubic); }

    // True when the platform asks to disable animations (see ThemeService).
    static bool reduced(const QWidget *widget = nullptr);
    // Zero when reduced, else ms.
    static int of(const QWidget *widget, int ms) { return reduced(widget) ? 0 : ms; }
    static int duration(int ms) { return of(nullptr, ms); }
};
using Motion = KaldroMotion;

// Plays an animation of 0 .. 1 forward or back over ms; a run turned round midway carries on
// from where it stands.
void playTurning(QVariantAnimation *animation, bool forward, int ms);

class KaldroMotionEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // The widget's motion effect, put on when it has none; null when the widget already
    // carries an effect of another kind (it then simply does not move).
    static KaldroMotionEffect *on(QWidget *widget);
    // Takes the widget's motion effect off when it is at rest.
    static void settle(QWidget *widget);

    double opacity() const { return opacity_; }
    QPointF offset() const { return offset_; }
    double scale() const { return scale_; }
    void setOpacity(double opacity);
    void setOffset(QPointF offset);
    void setScale(double scale);
    bool atRest() const { return opacity_ >= 1 && offset_.isNull() && scale_ == 1; }

protected:
    QRectF boundingRectFor(const QRectF &rect) const override;
    void draw(QPainter *painter) override;

private:
    explicit KaldroMotionEffect(QObject *parent) : QGraphicsEffect(parent) {}
    double opacity_ = 1;
    QPointF offset_;
    double scale_ = 1;
};

// A widget entering: it fades in while moving from `from` into place, eased with ease-out
// cubic; leave() plays the same backwards and hides the widget at the end. Under reduced
// motion the widget simply stands in place (or is hidden). finished() follows every
// enter() and leave(), at once when nothing moves: connect before calling.
class KaldroEntrance : public QObject {
    Q_OBJECT
public:
    // Lives as a child of target.
    KaldroEntrance(QWidget *target, QPointF from, int durationMs = KaldroMotion::kEntranceMs);

    void enter();
    void leave();
    bool isRunning() const;
    double progress() const { return progress_; }  // eased, 0 (away) .. 1 (in place)

Q_SIGNALS:
    void finished();

private:
    void play(bool forward);
    void apply(double v);
    void done();

    QPointer<QWidget> target_;
    QPointF from_;
    int durationMs_;
    QVariantAnimation *animation_;
    double progress_ = 1;
    bool leaving_ = false;
};

// A block that rises 12 px into place while it fades in, once, when first shown.
class KaldroFadeSlideIn : public KaldroEntrance {
    Q_OBJECT
public:
    explicit KaldroFadeSlideIn(QWidget *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool played_ = false;
};

// The page transition of every page stack: the new page rises 12 px while it fades in
// (the page it covers stays still); leaving runs it backwards.
class KaldroPageTransitionsBuilder : public KaldroEntrance {
    Q_OBJECT
public:
    static constexpr int transitionDuration = KaldroMotion::kEntranceMs;
    explicit KaldroPageTransitionsBuilder(QWidget *page);
};

// Scales a widget to 0.98 while pressed and back, over 100 ms; nothing under reduced motion.
class KaldroPressScale : public QObject {
    Q_OBJECT
public:
    static constexpr double kPressedScale = 0.98;
    explicit KaldroPressScale(QWidget *target);  // a child of target

    bool pressed() const { return pressed_; }
    void setPressed(bool pressed);
    double scale() const { return scale_; }

private:
    void apply(double scale);

    QPointer<QWidget> target_;
    QVariantAnimation *animation_;
    bool pressed_ = false;
    double scale_ = 1;
};

}  // namespace kaldro
