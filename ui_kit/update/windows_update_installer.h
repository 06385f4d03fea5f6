#pragma once
// Keeps a verified installer on disk between runs and starts an installer. Everything
// lies under the base folder (LOCALAPPDATA, else a private folder of the user's):
//   <base>/Tolvu/updates/<app>/<installer>, update.json   the kept installer
//   <base>/Tolvu/logs/<installer without .exe>.log        the installer's log
// and every start runs a copy in a new private folder under the temporary folder.

#include "ui_kit/update/app_version.h"
#include "ui_kit/update/update_platform.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace kaldro {

// `name` inside `folder`, or an UpdateFileError when it would land anywhere else.
QString pathInside(const QString &folder, const QString &name);

// The installer's command line after its path: silent, closing this program, logging to the
// log folder under the installer's name.
QStringList installerArguments(const QString &logFolder, const QString &fileName);

class WindowsUpdateInstaller {
public:
    virtual ~WindowsUpdateInstaller() = default;

    static QString baseFolder();
    static QString updateFolder(const QString &app);
    static QString logFolder();

    // Writes the installer and its description beside what is kept now, then drops the rest;
    // what was kept stays whole when writing fails. Failures are thrown.
    virtual QCoro::Task<void> keep(QString app, AppVersion version, QByteArray bytes);
    // Nothing on any failure.
    virtual QCoro::Task<std::optional<KeptUpdate>> kept(QString app);
    // Whether the start at launch was recorded; never throws.
    virtual QCoro::Task<bool> tried(QString app);
    // Never throws.
    virtual QCoro::Task<void> forget(QString app);
    // Starts a copy of the installer; throws when it cannot be written or started.
    virtual QCoro::Task<void> run(QByteArray bytes, QString fileName);
    // Whether this system starts installers at all.
    virtual bool startsInstallers() const;
};

}  // namespace kaldro
