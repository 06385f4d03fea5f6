/*
 * Turns one application's entry in an update manifest into a checked AppVersion, or into nothing,
 * and ranks it against the running build. latestOf walks the JSON down to the entry and hands it
 * to fromJson, which fills the struct only after the required fields have passed; toJson writes
 * the same fields in the form fromJson reads. KaldroUpdate then uses isNewerThan to choose,
 * matches to verify the bytes and fileName for a name to write to disk. No call depends on an
 * earlier one.
 */
#include "ui_kit/update/app_version.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace kaldro {

namespace {

// This build; keep equal to the host program's version resource.
constexpr auto kBuildVersion = "0.1.0";
// Below 1, KaldroUpdate::enabled() is false and the controller takes up neither a kept installer
// nor a new one.
constexpr qint64 kBuildNumber = 17;

const QString kFallbackInstaller = QStringLiteral("setup.exe");

// A JSON number that is a whole number (the reader gives doubles).
std::optional<qint64> integerOf(const QJsonValue &value) {
    // Text is not converted: the string "17" is refused.
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // 17.0 passes and 17.5 does not. The range test must stay ahead of the cast, because casting a
    // double outside qint64's range is undefined.
    if (!std::isfinite(number) || std::floor(number) != number) return std::nullopt;
    if (std::fabs(number) > 9007199254740992.0) return std::nullopt;  // beyond exact doubles
    return static_cast<qint64>(number);
}

bool isDigest(const QString &text) {
    // anchored: "$" alone would let a final line feed through
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{64}")));
    return pattern.match(text).hasMatch();
}

// Plain http passes here; KaldroUpdate::download makes its own demand for https.
bool isAbsoluteAddress(const QUrl &url) {
    return url.isValid() && !url.scheme().isEmpty() && !url.hasFragment();
}

bool isReservedDeviceName(const QString &name) {
    // Windows goes by the part before the first dot, whatever follows it: "com1 .tar.exe" gives
    // "com1 ", then "COM1", and is refused, while "console.exe" gives "CONSOLE" and passes.
    QString stem = name.section(u'.', 0, 0);
    while (stem.endsWith(u' ')) stem.chop(1);
    stem = stem.toUpper();
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL") return true;
    return stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT")) && stem.at(3).isDigit();
}

}  // namespace

// Numbers, not text, decide: "1.10" is above "1.9" because 10 > 9, and "1.2" equals "1.2.0"
// because the missing part reads as 0. A part too large for qint64 also reads as 0.
int compareAppVersions(const QString &a, const QString &b) {
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    const auto part = [](const QStringList &parts, qsizetype i) -> qint64 {
        if (i >= parts.size()) return 0;
        bool ok = false;
        const qint64 value = parts.at(i).toLongLong(&ok);
        return ok ? value : 0;
    };
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = part(left, i);
        const qint64 y = part(right, i);
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

bool isAppVersionText(const QString &text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]+){1,2}")));
    return pattern.match(text).hasMatch();
}

// A bad name is replaced whole, never repaired, so the result is either the name exactly as given
// or the fallback.
QString sanitizedInstallerName(const QString &name) {
    if (name.isEmpty() || name == u"." || name == u"..") return kFallbackInstaller;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) return kFallbackInstaller;
        if (QStringView(u"/\\:*?\"<>|").contains(c)) return kFallbackInstaller;
    }
    if (name.endsWith(u'.') || name.endsWith(u' ')) return kFallbackInstaller;
    if (isReservedDeviceName(name)) return kFallbackInstaller;
    if (!name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) return kFallbackInstaller;
    return name;
}

QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The checks come first and the struct is filled last, so a caller never sees a half-read version.
// The date alone is optional.
std::optional<AppVersion> AppVersion::fromJson(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue version = object.value(QLatin1StringView("version"));
    const QJsonValue url = object.value(QLatin1StringView("url"));
    const QJsonValue sha256 = object.value(QLatin1StringView("sha256"));
    const auto build = integerOf(object.value(QLatin1StringView("build")));
    const auto size = integerOf(object.value(QLatin1StringView("size")));
    // Past this line build and size hold values and may be dereferenced.
    if (!version.isString() || !url.isString() || !sha256.isString() || !build || !size) return std::nullopt;
    if (!isAppVersionText(version.toString())) return std::nullopt;
    if (!isDigest(sha256.toString())) return std::nullopt;
    if (*size <= 0) return std::nullopt;
    // Strict mode refuses a malformed address that QUrl's default mode would try to mend.
    const QUrl address(url.toString(), QUrl::StrictMode);
    if (!isAbsoluteAddress(address)) return std::nullopt;

    AppVersion out;
    out.version = version.toString();
    out.build = *build;
    out.url = address;
    out.size = *size;
    // matches() compares text with the lower-case output of sha256Hex, so an upper-case digest
    // would never match.
    out.sha256 = sha256.toString().toLower();
    const QJsonValue date = object.value(QLatin1StringView("date"));
    // A missing or unreadable date becomes the start of the Unix epoch and does not reject the
    // version.
    QDateTime at = date.isString() ? QDateTime::fromString(date.toString(), Qt::ISODateWithMs) : QDateTime();
    out.date = at.isValid() ? at.toUTC() : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return out;
}

// Follows apps, then the application's key, then "latest". A missing last step gives an undefined
// value, which fromJson refuses.
std::optional<AppVersion> AppVersion::latestOf(const QByteArray &text, const QString &app) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue apps = document.object().value(QLatin1StringView("apps"));
    if (!apps.isObject()) return std::nullopt;
    const QJsonValue entry = apps.toObject().value(app);
    if (!entry.isObject()) return std::nullopt;
    return fromJson(entry.toObject().value(QLatin1StringView("latest")));
}

QJsonObject AppVersion::toJson() const {
    return QJsonObject{
        {QStringLiteral("version"), version},
        {QStringLiteral("build"), build},
        {QStringLiteral("url"), url.toString(QUrl::FullyEncoded)},
        {QStringLiteral("size"), size},
        {QStringLiteral("sha256"), sha256},
        {QStringLiteral("date"), date.toUTC().toString(Qt::ISODateWithMs)},
    };
}

QString AppVersion::fileName() const {
    // Split before decoding, so that an escaped separator stays inside its segment.
    const QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty()) return kFallbackInstaller;
    // For "/a/x%2Fy.exe" the segment is "x%2Fy.exe"; it decodes to "x/y.exe", whose slash leads to
    // the fallback. A path ending in "/" gives an empty segment and the fallback too.
    const QString last = path.section(u'/', -1);
    return sanitizedInstallerName(QUrl::fromPercentEncoding(last.toUtf8()));
}

// The build only breaks a tie: 0.2.0 build 3 is newer than 0.1.0 build 17, and so is 0.1.0 build
// 18.
bool AppVersion::isNewerThan(const QString &otherVersion, qint64 otherBuild) const {
    const int order = compareAppVersions(version, otherVersion);
    return order == 1 || (order == 0 && build > otherBuild);
}

KaldroInstallSource currentInstallSource() {
    return KaldroInstallSource::unknown;
}

KaldroAppInfo KaldroAppInfo::load() {
    return KaldroAppInfo{.version = QString::fromLatin1(kBuildVersion),
                         .build = kBuildNumber,
                         .installSource = currentInstallSource(),
                         .bundleId = {}};
}

}  // namespace kaldro
