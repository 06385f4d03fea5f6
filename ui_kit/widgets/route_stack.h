#pragma once
// The routes of a main window, bottom to top: pages pushed over the screen, dialogs, sheets
// and pop-up menus. Sign-out closes them all; the updater waits while a pop-up is open;
// screens ask whether they are on top before they take a key.
//
// Dialogs and sheets are KaldroRoutes: overlay children of the window that dim it, take
// the clicks outside their panel, keep the key focus inside and are awaited for the value
// they close with. Pages and menus made elsewhere are tracked: they leave the stack when
// they are hidden or destroyed.

#include <QCoro/QCoroTask>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <any>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QPainterPath;
class QVariantAnimation;

namespace kaldro {

enum class RouteKind { page, dialog, sheet, menu };

class KaldroRoute;

// Makes a route's content; the content closes the route with route->pop(...).
using RouteBuilder = std::function<QWidget *(KaldroRoute *route)>;

// The value a route closed with, when it is of the type the opener awaits.
template <typename T>
std::optional<T> valueAs(const std::any &value) {
    if (const T *typed = std::any_cast<T>(&value)) return *typed;
    return std::nullopt;
}

class RouteStack : public QObject {
    Q_OBJECT
public:
    // The stack of the widget's main window (the outermost parent), made on first use.
    static RouteStack *of(const QWidget *widget);
    // The same, or null when that window has none yet.
    static RouteStack *existing(const QWidget *widget);

    QWidget *window() const { return window_; }

    // Tracks a page or pop-up menu made elsewhere until it is hidden or destroyed. close is
    // how closeAbove() and closeAll() close it; QWidget::close() when not given.
    void track(QWidget *widget, RouteKind kind, std::function<void()> close = {});

    // The route the widget stands on (itself or its nearest tracked parent), null for the
    // window's own content.
    QWidget *routeOf(const QWidget *widget) const;
    QWidget *top() const;  // null when nothing is open
    bool isTop(const QWidget *widget) const { return routeOf(widget) == top(); }
    // Closes, top first, every route above the widget's own (everything for the window's content).
    void closeAbove(const QWidget *widget);
    void closeAll();
    // Open dialogs, sheets and menus (pages do not count).
    int openCount() const;
    int size() const { return int(entries_.size()); }
    // The press burst (KaldroPressable::pressBurst) going on when the widget's route, or the
    // window's content, last came on top: a burst no later than that began on something else.
    quint64 onTopSince(const QWidget *widget) const;

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit RouteStack(QWidget *window);
    friend class KaldroRoute;

    struct Entry {
        QPointer<QWidget> widget;
        RouteKind kind;
        std::function<void()> close;
        quint64 onTopSince = 0;
    };
    void add(QWidget *widget, RouteKind kind, std::function<void()> close);
    void forget(const QWidget *widget);
    int indexOf(const QWidget *route) const;
    void raiseRoutes();
    // After a change of the stack: stamps whatever is now on top when it was not before.
    void stampTop(const QWidget *before);
    void keepFocusOnTop(QWidget *now);

    QPointer<QWidget> window_;
    QList<Entry> entries_;
    quint64 contentOnTopSince_ = 0;
};

// What a route closed with: a value, or nothing (barrier, Esc, a close without value, the
// route destroyed). Awaiting it resumes on the next turn of the event loop, never inside
// the click that closed the route.
class RouteResult {
public:
    struct State {
        bool done = false;
        std::any value;
        std::coroutine_handle<> waiter;
    };
    explicit RouteResult(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool await_ready() const noexcept { return state_->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { state_->waiter = waiter; }
    std::any await_resume() { return std::move(state_->value); }

private:
    std::shared_ptr<State> state_;
};

// The surface a route shows: the content fills it less contentMargins(), clipped to shape().
class RoutePanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QWidget *content() const { return content_; }
    void setContent(QWidget *content);

protected:
    virtual QPainterPath shape() const = 0;
    virtual QMargins contentMargins() const { return {}; }
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
    QPointer<QWidget> content_;
};

// A modal overlay over the whole window: a barrier in its colour (faded in with the
// entrance) and one panel that the subclass places and moves.
class KaldroRoute : public QWidget {
    Q_OBJECT
public:
    ~KaldroRoute() override;

    // The route the widget stands in, or null.
    static KaldroRoute *of(const QWidget *widget);

    RouteKind kind() const { return kind_; }
    bool barrierDismissible() const { return dismissible_; }
    bool isClosing() const { return closing_; }
    QWidget *panel() const { return panel_; }
    QWidget *content() const;
    RouteResult result() const { return RouteResult(state_); }

    // Closes the route without a value, or with one (the type the opener awaits).
    void pop() { finish(std::any()); }
    template <typename T>
    void pop(T value) {
        finish(std::any(std::move(value)));
    }

    // The widget that takes the keys once the route is open (the route itself otherwise).
    void setInitialFocus(QWidget *widget) { initialFocus_ = widget; }

    double progress() const { return progress_; }  // of the entrance, 0 .. 1

protected:
    KaldroRoute(QWidget *window, RouteKind kind, bool dismissible, int entranceMs);

    // Call at the end of the subclass's constructor: fills the panel with the builder's content.
    void open(RoutePanel *panel, const RouteBuilder &builder);
    // Places the panel in the route's rectangle (the whole window).
    virtual void place() = 0;
    // Moves and fades the panel for the eased entrance progress t (1: in place).
    virtual void animate(double t) = 0;
    virtual QColor barrierColour() const = 0;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class RouteStack;
    void finish(std::any value);
    void play(bool forward);
    void step(double t);
    void settled();
    void takeFocus();
    QList<QWidget *> focusChain() const;

    RouteKind kind_;
    bool dismissible_;
    int entranceMs_;
    QPointer<RouteStack> stack_;
    QPointer<QWidget> window_;
    QPointer<RoutePanel> panel_;
    QPointer<QWidget> previousFocus_;
    QPointer<QWidget> lastFocus_;
    QPointer<QWidget> initialFocus_;
    std::shared_ptr<RouteResult::State> state_ = std::make_shared<RouteResult::State>();
    QVariantAnimation *animation_;
    double progress_ = 0;
    bool closing_ = false;
    bool barrierPressed_ = false;
};

}  // namespace kaldro
