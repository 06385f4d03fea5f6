#pragma once
#include "runner/host_interface.h"

namespace tolvu::host {

// Opens a URL with the system's handler for its scheme.
class DesktopUrlLauncher final : public UrlLauncherPlugin {
public:
    bool launch(const QUrl &url) override;
};

}  // namespace tolvu::host
