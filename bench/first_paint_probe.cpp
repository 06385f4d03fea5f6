// Preloaded into a program the start-up benchmark runs: when the first widget whose key (or an
// ancestor's key) is TOLVU_PROBE_KEY has been painted, the process ends at once, so that the
// program's running time is its start to that first frame. The program itself is not touched.
// With TOLVU_PROBE_MARKS naming a file, the probe writes there, on the monotonic clock, when the
// keyring's answer was taken (its text read on the keychain's thread) and when that frame was
// painted, so that the program's own share after the keyring can be told from the keyring's.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <qt6keychain/keychain.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<long long> keyringAnswered{0};

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void writeMarks() {
    const QByteArray path = qgetenv("TOLVU_PROBE_MARKS");
    if (path.isEmpty()) return;
    if (FILE *out = std::fopen(path.constData(), "w")) {
        std::fprintf(out, "%lld %lld\n", keyringAnswered.load(), monotonicNs());
        std::fclose(out);
    }
}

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
            QTimer::singleShot(0, [] {
                writeMarks();
                std::_Exit(0);
            });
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

// The keychain's read answer, taken on its thread: the time noted, then the library's own.
QString QKeychain::ReadPasswordJob::textData() const {
    using TextData = QString (*)(const QKeychain::ReadPasswordJob *);
    static const auto real = reinterpret_cast<TextData>(dlsym(RTLD_NEXT, "_ZNK9QKeychain15ReadPasswordJob8textDataEv"));
    long long none = 0;
    keyringAnswered.compare_exchange_strong(none, monotonicNs());
    return real ? real(this) : QString();
}
