#include "ui_kit/widgets/press_bursts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPointer>
#include <QStyleHints>

#include <algorithm>

namespace kaldro {

namespace {

// Counts the bursts of presses on the application: presses at about one place, each within
// the double-click interval of the one before (as a double or triple click, a finger's drift
// allowed). It sees each press before any widget does (at the window and again at every
// widget it travels to, all with one timestamp).
class PressBursts : public QObject {
public:
    static PressBursts *instance() {
        static QPointer<PressBursts> bursts;
        if (!bursts && qApp) {
            bursts = new PressBursts(qApp);
            qApp->installEventFilter(bursts);
        }
        return bursts;
    }
    quint64 current() const { return burst_; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
        const quint64 at = static_cast<const QInputEvent *>(event)->timestamp();
        if (at == 0) {
            // made by hand, without a time: a burst of its own
            ++burst_;
            timed_ = false;
            return false;
        }
        if (timed_ && at == last_) return false;
        const QPointF place = static_cast<const QSinglePointEvent *>(event)->globalPosition();
        const auto interval = quint64(std::max(0, QGuiApplication::styleHints()->mouseDoubleClickInterval()));
        const bool near = (place - lastPlace_).manhattanLength() <= kBurstReach;
        if (!timed_ || at < last_ || at - last_ > interval || !near) ++burst_;
        last_ = at;
        lastPlace_ = place;
        timed_ = true;
        return false;
    }

private:
    static constexpr double kBurstReach = 24;
    using QObject::QObject;
    quint64 burst_ = 0;
    quint64 last_ = 0;
    QPointF lastPlace_;
    bool timed_ = false;
};

}  // namespace

quint64 pressBurst() {
    const PressBursts *bursts = PressBursts::instance();
    return bursts ? bursts->current() : 0;
}

void watchPressBursts() { PressBursts::instance(); }

}  // namespace kaldro
