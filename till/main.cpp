// The application's entry, called by the host program once its plug-ins are registered.

#include "runner/host_interface.h"

#include <QWidget>

extern "C" Q_DECL_EXPORT int tolvu_app_main(int argc, const char *const *argv, tolvu::host::HostInterface *host) {
    (void)argc;  // the till takes nothing from its command line
    (void)argv;
    if (!host) return 1;
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("posApp"));
    host->setRootView(root);
    return 0;
}
