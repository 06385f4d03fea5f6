/*
 * Passes a valid URL to the desktop's handler; an invalid one gives false.
 */
#include "runner/plugins/url_launcher.h"

#include <QDesktopServices>

namespace tolvu::host {

bool DesktopUrlLauncher::launch(const QUrl &url) {
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace tolvu::host
