// tolvu_pos: prepares the process, opens the till's main window, starts the
// application inside it and runs the event loop until the window is closed.

#include "runner/engine_host.h"
#include "runner/host_window.h"
#include "runner/platform/platform.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <exception>

namespace {

// The last stand against a failure an event handler let out: past notify() it would unwind
// through Qt and end the process, and the till with it. It is reported as a failed start-up is,
// the event counts as not handled, and the till goes on.
class GuardedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            report(event, e.what());
        } catch (...) {
            report(event, "unknown failure");
        }
        return false;
    }

private:
    static void report(const QEvent *event, const char *what) {
        std::fprintf(stderr, "Event handler failed (event %d): %s\n", event ? int(event->type()) : 0, what);
        std::fflush(stderr);
    }
};

}  // namespace

int main(int argc, char **argv) {
    using namespace tolvu;
    platform::attachConsole();
    platform::initComApartment();
    platform::holdNamedMutex(host::kMutexName);
    // Taken before Qt strips its own options: the application sees every argument.
    auto arguments = platform::CommandLineArgs(argc, argv);

    GuardedApplication qapp(argc, argv);
    host::nameApplication();
    auto engine = std::make_unique<host::EngineHost>(host::Project::nextToProgram(std::move(arguments)));
    auto window = std::make_unique<host::HostWindow>(*engine);
    window->setMinimumClientSize(1024, 700);
    window->setStartMaximized(true);
    if (!window->openWindow(host::windowTitle(), QPoint(10, 10), QSize(1280, 720))) {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return 1;
    }
    std::unique_ptr<QSocketNotifier> closeRequest;
    if (const int fd = platform::closeRequestDescriptor(); fd >= 0) {
        closeRequest = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(closeRequest.get(), &QSocketNotifier::activated, window.get(), &QWidget::close);
    }
    const int code = qapp.exec();
    window.reset();
    platform::uninitComApartment();
    return code;
}
