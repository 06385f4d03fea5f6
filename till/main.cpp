// The application's entry, called by the host program once its plug-ins are registered.

#include "runner/host_interface.h"
#include "till/app/startup.h"
#include "till/core/async.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <exception>

namespace {

// The host's root view: blank until start-up puts PosApp in it. It owns the till's objects, so
// they end with the window.
class TillRoot final : public QWidget {
public:
    explicit TillRoot(tolvu::host::HostInterface *host) : steps_(host, this) {
        setObjectName(QStringLiteral("tillRoot"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    tolvu::TillStartup &steps() { return steps_; }

private:
    tolvu::TillStartup steps_;
};

QCoro::Task<void> run(TillRoot *root) {
    try {
        co_await tolvu::startUp(root->steps());
    } catch (const std::exception &e) {
        // The preferences cannot be had: nothing the till can do would be kept.
        std::fprintf(stderr, "Start-up failed: %s\n", e.what());
        std::fflush(stderr);
        QCoreApplication::exit(1);
    }
}

}  // namespace

extern "C" Q_DECL_EXPORT int tolvu_app_main(int argc, const char *const *argv, tolvu::host::HostInterface *host) {
    (void)argc;  // the till takes nothing from its command line
    (void)argv;
    if (!host) return 1;
    auto *root = new TillRoot(host);
    host->setRootView(root);
    // The host embeds the root when the entry returns; start-up goes on in the event loop.
    tolvu::fireAndForget(run(root));
    return 0;
}
