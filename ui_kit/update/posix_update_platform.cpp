#include <QtGlobal>

#ifndef Q_OS_WIN
#include "ui_kit/update/update_platform.h"

#include <QStandardPaths>

namespace kaldro::update_platform {

QString privateBaseFolder() {
    // The user's own cache folder; the system's temporary folder is shared with other users.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

bool startsInstallers() {
    return false;
}

void startInstaller(const QString &, const QStringList &) {
    throw UpdateFileError(QStringLiteral("installers start on Windows only"));
}

}  // namespace kaldro::update_platform
#endif
