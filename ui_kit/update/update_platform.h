#pragma once
// What the updater needs of the operating system. win32_update_platform.cpp holds the
// Windows side; posix_update_platform.cpp does the nearest honest thing elsewhere: a private
// folder of the user's, and no installer is ever started.

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace kaldro {

// A file or process step of the updater that failed.
struct UpdateFileError : std::runtime_error {
    explicit UpdateFileError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

}  // namespace kaldro

namespace kaldro::update_platform {

// A folder of this user's that no one else can write, for when LOCALAPPDATA is not set.
QString privateBaseFolder();

// Whether installers can be started here (and so whether one may start by itself at launch).
bool startsInstallers();

// Starts `program` (an absolute path) with exactly `arguments`, detached, without a shell.
// Throws UpdateFileError when the process does not start.
void startInstaller(const QString &program, const QStringList &arguments);

}  // namespace kaldro::update_platform
