#pragma once
// The one tappable area of every custom control: mouse, touch (through Qt's synthesised
// mouse events) and keyboard (Enter, Space); a 5 % hover overlay, a 2 px focus outline and
// the 0.98 press scale. Without an action it is disabled: no hover, no focus, no shrink,
// the ordinary cursor. Keyboard focus comes by Tab, never by a click, so a search field
// keeps the keys.
//
// Subclasses paint their content in paintContent(); a pressable can also hold a child
// widget (setChild), over which the feedback is drawn.
//
// A tap counts only when its press began after the control came into view and after its
// route (dialog, sheet, page) came on top: presses at about one place, each within the
// double-click interval of the one before, are one burst, and a burst that began on what stood
// there before takes nothing, so a double click on the button that opens a dialog never taps
// the dialog's button that appears under the pointer. Auto-repeated keys never tap.

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QPainter;
class QTimer;

namespace kaldro {

class KaldroPressScale;
class TimerFactory;

class KaldroPressable : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHoverOpacity = 0.05;
    static constexpr double kFocusWidth = 2;

    explicit KaldroPressable(QWidget *parent = nullptr);

    // The action of a tap; an empty one disables the pressable.
    void setOnTap(std::function<void()> onTap);
    bool isActive() const { return active_; }  // has an action, is enabled and has settled

    // A commit button (take a payment, confirm an approval) stays inactive for `settle`, as
    // `timers` counts it, each time it comes into view: a dialog that has only just appeared
    // takes no tap or Enter meant for what stood there. Nothing when that lasts no time.
    static constexpr std::chrono::milliseconds kCommitSettle{300};
    void setSettle(std::chrono::milliseconds settle, const TimerFactory &timers);
    bool settling() const { return settling_; }

    // The burst the application's last press belongs to (0 before any press).
    static quint64 pressBurst();
    // The action of a press held for kLongPressMs; the release after it taps nothing.
    static constexpr int kLongPressMs = 500;
    void setOnLongPress(std::function<void()> onLongPress);
    bool hasLongPress() const { return static_cast<bool>(onLongPress_); }

    void setChild(QWidget *child);
    QWidget *child() const { return child_; }

    double borderRadius() const { return borderRadius_; }
    void setBorderRadius(double radius);

    bool pressed() const { return pressed_; }
    bool hovered() const { return hovered_; }
    bool focused() const { return focused_; }
    double pressScale() const;  // 1, or on its way to 0.98 while pressed

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // After every change of pressed, hovered or focused.
    void stateChanged();

protected:
    // The control's own drawing, under the feedback.
    virtual void paintContent(QPainter &painter);
    // The hover overlay and focus outline; a control with its own look replaces them.
    virtual void paintFeedback(QPainter &painter);
    // Whether paintFeedback draws anything in the state the control is in; one that replaces
    // paintFeedback replaces this with it.
    virtual bool showsFeedback() const;
    // Runs the action; a subclass may add to it.
    virtual void tap();

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Feedback;
    void refreshActive();
    void setPressed(bool pressed);
    void setHovered(bool hovered);
    void setFocused(bool focused);
    // The feedback layer is shown only while it has something to draw: a layer painting nothing
    // still costs every control a paint event in every frame it is in.
    void refreshFeedback();

    void longPress();
    // The press going on began after this control came into view and its route on top.
    bool freshPress() const;

    std::function<void()> onTap_;
    std::function<void()> onLongPress_;
    QTimer *longTimer_ = nullptr;
    QTimer *settleTimer_ = nullptr;
    quint64 shownBurst_ = 0;
    bool settling_ = false;
    bool longFired_ = false;
    QPointer<QWidget> child_;
    Feedback *feedback_ = nullptr;
    KaldroPressScale *scale_;
    double borderRadius_ = 12;
    bool active_ = false;
    bool pressed_ = false;
    bool hovered_ = false;
    bool focused_ = false;
};

}  // namespace kaldro
