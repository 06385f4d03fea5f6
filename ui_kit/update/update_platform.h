#pragma once
// What the updater needs of the operating system. win32_update_platform.cpp holds the
// Windows side; posix_update_platform.cpp does the nearest honest thing elsewhere: a private
// folder of the user's, and no installer is ever started.

#include <QString>
#include <QStringList>

namespace kaldro::update_platform {

// A folder of this user's that no one else can write, for when LOCALAPPDATA is not set.
QString privateBaseFolder();

// Whether installers can be started here (and so whether one may start by itself at launch).
bool startsInstallers();

// Starts `program` (an absolute path) with exactly `arguments`, detached, without a shell.
// Throws UpdateFileError when the process does not start.
void startInstaller(const QString &program, const QStringList &arguments);

}  // namespace kaldro::update_platform
