// Preloaded into a program the start-up benchmark runs: when the first widget whose key (or an
// ancestor's key) is TOLVU_PROBE_KEY has been painted, the process ends at once, so that the
// program's running time is its start to that first frame. The program itself is not touched.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QString key) : key_(std::move(key)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || done_ || !watched->isWidgetType()) return false;
        for (auto *w = static_cast<QWidget *>(watched); w; w = w->parentWidget()) {
            if (w->objectName() != key_) continue;
            done_ = true;
            // once this paint and the flush it belongs to are through
            QTimer::singleShot(0, [] { std::_Exit(0); });
            break;
        }
        return false;
    }

private:
    QString key_;
    bool done_ = false;
};

void install() {
    const QString key = qEnvironmentVariable("TOLVU_PROBE_KEY");
    if (!key.isEmpty()) QCoreApplication::instance()->installEventFilter(new FirstPaint(key));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
