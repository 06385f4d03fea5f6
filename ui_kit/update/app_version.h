#pragma once
// What the maker's update manifest says of a released installer, the order of version
// numbers, what the running program knows of itself, and an installer kept on disk.
// No input or output here.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace kaldro {

// −1, 0 or 1; parts compared as integers from the left, a missing or unreadable part counts as 0.
int compareAppVersions(const QString &a, const QString &b);

// Two or three decimal numbers joined by dots.
bool isAppVersionText(const QString &text);

// The installer's file name as it may be written to disk: "setup.exe" in place of anything
// that could leave its folder, name a device or not be an installer.
QString sanitizedInstallerName(const QString &name);

// 64 lower-case hexadecimal digits of the SHA-256 of bytes.
QString sha256Hex(const QByteArray &bytes);

struct AppVersion {
    QString version;
    qint64 build = 0;
    QUrl url;
    qint64 size = 0;
    QString sha256;  // lower case
    QDateTime date;  // UTC

    // Nothing unless every rule holds; never throws.
    static std::optional<AppVersion> fromJson(const QJsonValue &value);
    // The "latest" of application `app` in a manifest text; nothing for anything else.
    static std::optional<AppVersion> latestOf(const QByteArray &text, const QString &app);

    QJsonObject toJson() const;
    // The last segment of the address's path, decoded and sanitised.
    QString fileName() const;
    bool isNewerThan(const QString &otherVersion, qint64 otherBuild) const;
    // The bytes are this installer: their digest is sha256.
    bool matches(const QByteArray &bytes) const { return sha256Hex(bytes) == sha256; }
};

enum class KaldroInstallSource { unknown, server, googlePlay, testFlight, appStore, appTester };

// How this copy was installed; always unknown on the desktop.
KaldroInstallSource currentInstallSource();

struct KaldroAppInfo {
    QString version;
    qint64 build = 0;
    KaldroInstallSource installSource = KaldroInstallSource::unknown;
    QString bundleId;

    // The version and build this program was built as (those of the host program too).
    static KaldroAppInfo load();
};

struct KeptUpdate {
    AppVersion version;
    QByteArray bytes;
    bool tried = false;
};

}  // namespace kaldro
