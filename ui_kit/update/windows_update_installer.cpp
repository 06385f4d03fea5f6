/*
 * Keeps one downloaded installer per application on disk, remembers whether it was tried, and
 * starts it. keep() writes the installer and then update.json, which describes it; kept() and
 * tried() start from that description, and forget() removes the folder. run() works from bytes in
 * memory and a fresh temporary folder, so it needs none of the kept files. The calls share nothing
 * but what is on disk. Failures in keep() and run() reach the awaiting caller as UpdateFileError,
 * while the other tasks answer with nothing or false.
 */
#include "ui_kit/update/windows_update_installer.h"

#include "ui_kit/update/update_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

namespace kaldro {

namespace {

const QString kDescription = QStringLiteral("update.json");
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Each missing folder of `path` below `base` is made readable by its owner only.
void makePrivateFolders(const QString &base, const QStringList &parts) {
    QDir dir(base);
    if (!dir.exists() && !QDir().mkpath(base)) throw UpdateFileError(QStringLiteral("no base folder"));
    for (const QString &part : parts) {
        // Each folder is entered before the next is made, so the parts must run from the outside
        // in. One that already exists keeps the permissions it has.
        if (!dir.exists(part) && !dir.mkdir(part, kOwnerOnly)) throw UpdateFileError(QStringLiteral("folder not made"));
        if (!dir.cd(part)) throw UpdateFileError(QStringLiteral("folder not entered"));
    }
}

void writeFile(const QString &path, const QByteArray &bytes) {
    // Written beside the target and put in its place only once flushed to disk.
    QSaveFile file(path);
    // With the fallback allowed, a folder that takes no temporary file would have the target
    // overwritten in place, and a break halfway would leave half a file.
    file.setDirectWriteFallback(false);
    // A short write counts as a failure too; without commit() the target keeps its former content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UpdateFileError(QStringLiteral("file not written"));
}

std::optional<QByteArray> readFile(const QString &path) {
    QFile file(path);
    // An empty file gives empty bytes; nullopt is for one that cannot be opened.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// The members of the version in their written order, then "tried".
QByteArray describe(const AppVersion &version, bool tried) {
    const QJsonObject members = version.toJson();
    QByteArray out = "{";
    for (const char *key : {"version", "build", "url", "size", "sha256", "date"}) {
        const QJsonValue value = members.value(QLatin1StringView(key));
        // QJsonObject sorts its members by key, so each is written as an object of its own and
        // loses its braces: {"build":7} becomes "build":7, and a comma follows.
        out += QJsonDocument(QJsonObject{{QLatin1StringView(key), value}}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        out += ',';
    }
    out += tried ? "\"tried\":true}" : "\"tried\":false}";
    return out;
}

std::optional<std::pair<AppVersion, bool>> readDescription(const QString &folder) {
    const auto text = readFile(pathInside(folder, kDescription));
    if (!text) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    auto version = AppVersion::fromJson(document.object());
    if (!version) return std::nullopt;
    const QJsonValue tried = document.object().value(QLatin1StringView("tried"));
    // A missing mark, or one of another type such as 1, counts as not tried.
    return std::pair{*version, tried.isBool() && tried.toBool()};
}

bool isAppKey(const QString &app) {
    // The key becomes a folder name, so the whole of it must match: desk_2 passes; Desk, a.b and
    // a/b do not.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9_-]{1,32}")));
    return pattern.match(app).hasMatch();
}

}  // namespace

QString pathInside(const QString &folder, const QString &name) {
    // cleanPath() resolves the dots before the comparison, which looks at text only, so the file
    // need not exist. In C:/u the name a.exe gives C:/u/a.exe; ../a.exe gives C:/a.exe and fails
    // the prefix test, and x/a.exe fails on its extra slash.
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(root + u'/' + name);
    if (name.isEmpty() || !path.startsWith(root + u'/') || path.mid(root.size() + 1).contains(u'/'))
        throw UpdateFileError(QStringLiteral("path leaves its folder"));
    return path;
}

QStringList installerArguments(const QString &logFolder, const QString &fileName) {
    QString stem = fileName;
    // Setup.exe and Setup.EXE both log to Setup.log; a name with another ending just gets .log
    // added.
    if (stem.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) stem.chop(4);
    const QString log = pathInside(logFolder, stem + QStringLiteral(".log"));
    return {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
            QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/LOG=") + QDir::toNativeSeparators(log)};
}

QString WindowsUpdateInstaller::baseFolder() {
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    // A relative value would depend on the working directory, so it is passed over like an empty
    // one.
    if (!local.isEmpty() && QDir::isAbsolutePath(local)) return QDir::cleanPath(local);
    return QDir::cleanPath(update_platform::privateBaseFolder());
}

QString WindowsUpdateInstaller::updateFolder(const QString &app) {
    // Checked before the key enters a path; keep(), kept(), tried() and forget() all come through
    // here.
    if (!isAppKey(app)) throw UpdateFileError(QStringLiteral("bad application key"));
    return baseFolder() + QStringLiteral("/Tolvu/updates/") + app;
}

QString WindowsUpdateInstaller::logFolder() {
    return baseFolder() + QStringLiteral("/Tolvu/logs");
}

QCoro::Task<void> WindowsUpdateInstaller::keep(QString app, AppVersion version, QByteArray bytes) {
    const QString folder = updateFolder(app);
    // These parts must spell the same path as updateFolder(), or the writes below find no folder.
    makePrivateFolders(baseFolder(), {QStringLiteral("Tolvu"), QStringLiteral("updates"), app});
    const QString name = version.fileName();
    // The installer goes first, so a break before the next write does not leave a new description
    // naming an installer that was never written.
    writeFile(pathInside(folder, name), bytes);
    writeFile(pathInside(folder, kDescription), describe(version, false));
    // Only now does the earlier installer go, with anything a broken run left behind.
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == name || entry.fileName() == kDescription) continue;
        // A link to a folder is removed as a link, so what it points to is not emptied. A failed
        // removal is passed over, and the next keep() tries again.
        if (entry.isDir() && !entry.isSymLink()) QDir(entry.absoluteFilePath()).removeRecursively();
        else QFile::remove(entry.absoluteFilePath());
    }
    co_return;
}

QCoro::Task<std::optional<KeptUpdate>> WindowsUpdateInstaller::kept(QString app) {
    try {
        const QString folder = updateFolder(app);
        const auto description = readDescription(folder);
        if (!description) co_return std::nullopt;
        const auto bytes = readFile(pathInside(folder, description->first.fileName()));
        if (!bytes) co_return std::nullopt;
        co_return KeptUpdate{.version = description->first, .bytes = *bytes, .tried = description->second};
    } catch (const UpdateFileError &) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> WindowsUpdateInstaller::tried(QString app) {
    try {
        const QString folder = updateFolder(app);
        const auto description = readDescription(folder);
        if (!description) co_return false;
        writeFile(pathInside(folder, kDescription), describe(description->first, true));
        // Recorded only when it reads back so: the next launch must not start it again.
        const auto again = readDescription(folder);
        co_return again && again->second;
    } catch (const UpdateFileError &) {
        co_return false;
    }
}

QCoro::Task<void> WindowsUpdateInstaller::forget(QString app) {
    try {
        // A missing folder is no error, and a bad key has none to remove, so the exception ends
        // here.
        QDir(updateFolder(app)).removeRecursively();
    } catch (const UpdateFileError &) {
    }
    co_return;
}

QCoro::Task<void> WindowsUpdateInstaller::run(QByteArray bytes, QString fileName) {
    if (!startsInstallers()) throw UpdateFileError(QStringLiteral("installers start on Windows only"));
    QTemporaryDir runFolder(QDir::tempPath() + QStringLiteral("/tolvu-update-XXXXXX"));
    if (!runFolder.isValid()) throw UpdateFileError(QStringLiteral("no run folder"));
    // runFolder is destroyed when this task ends, while the detached installer may still be
    // running from the folder.
    runFolder.setAutoRemove(false);
    const QString name = sanitizedInstallerName(fileName);
    const QString program = pathInside(runFolder.path(), name);
    writeFile(program, bytes);
    // The log folder has to stand before the installer starts with a /LOG path into it.
    makePrivateFolders(baseFolder(), {QStringLiteral("Tolvu"), QStringLiteral("logs")});
    update_platform::startInstaller(program, installerArguments(logFolder(), name));
    co_return;
}

bool WindowsUpdateInstaller::startsInstallers() const {
    return update_platform::startsInstallers();
}

}  // namespace kaldro
