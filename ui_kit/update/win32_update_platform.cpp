#include <QtGlobal>

#ifdef Q_OS_WIN
#include "ui_kit/update/update_platform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kaldro::update_platform {

QString privateBaseFolder() {
    // The Local AppData known folder of the signed-in user, read without the environment.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

bool startsInstallers() {
    return true;
}

void startInstaller(const QString &program, const QStringList &arguments) {
    if (!QDir::isAbsolutePath(program)) throw UpdateFileError(QStringLiteral("installer path is not absolute"));
    // CreateProcess with the program named in full: no search path, no shell, no command text
    // of ours to misquote.
    QProcess process;
    process.setProgram(QDir::toNativeSeparators(program));
    process.setArguments(arguments);
    process.setWorkingDirectory(QDir::toNativeSeparators(QFileInfo(program).absolutePath()));
    qint64 pid = 0;
    if (!process.startDetached(&pid)) throw UpdateFileError(QStringLiteral("installer did not start"));
}

}  // namespace kaldro::update_platform
#endif
