#include "till/api/server_address.h"

#include "till/core/exceptions.h"
#include "till/i18n/strings.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace tolvu {

namespace {
bool isLocalIpv6(QStringView text) {
    // A zone such as "%eth0" names a local interface and is cut off before parsing.
    const qsizetype zone = text.indexOf(u'%');
    const QHostAddress address(zone < 0 ? text.toString() : text.left(zone).toString());
    if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    bool loopback = bytes[15] == 1;
    for (int i = 0; i < 15; ++i) loopback = loopback && bytes[i] == 0;
    const bool uniqueLocal = (bytes[0] & 0xFE) == 0xFC;
    // The mask keeps the top two bits of the second byte, so fe80 to febf match: 0xBF & 0xC0 is
    // 0x80, while 0xC0 stays 0xC0.
    const bool linkLocal = bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
    return loopback || uniqueLocal || linkLocal;
}
}  // namespace

bool isLocalHost(QStringView text) {
    QString host = text.toString().toLower();
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    if (host.contains(u':')) return isLocalIpv6(host);
    if (host.endsWith(u'.')) host.chop(1);
    // An empty text has no dot and passes here as well, so normalizeServerUrl() tests for an empty
    // host first.
    if (host == u"localhost" || !host.contains(u'.')) return true;
    // The leading dot makes the suffix a whole label: "till.lan" matches, "till.notlan" does not.
    for (const QStringView suffix : {u".local", u".lan", u".home.arpa", u".internal"})
        if (host.endsWith(suffix)) return true;

    // [0-9], not \d: only ASCII digits make an address
    static const QRegularExpression ipv4(QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch m = ipv4.match(host);
    if (!m.hasMatch()) return false;
    const int a = m.captured(1).toInt();
    const int b = m.captured(2).toInt();
    // With a = 172, b = 31 is still local and b = 32 is not.
    return a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
           (a == 169 && b == 254) || (a == 100 && b >= 64 && b <= 127);
}

QString normalizeServerUrl(QStringView text) {
    return normalizeServerUrl(text, stringsFor(u"ru"));
}

QString normalizeServerUrl(QStringView typed, const Strings &strings) {
    QString text = typed.trimmed().toString();
    while (text.endsWith(u'/')) text.chop(1);
    if (text.isEmpty()) throw FormatError(strings.enterAddress());

    const bool schemeTyped = text.contains(u"://");
    if (!schemeTyped) {
        // Parsed with a scheme in front because "edge:8080" alone would read "edge" as the scheme.
        const QUrl probe(QStringLiteral("http://") + text);
        const bool local = probe.isValid() && !probe.host().isEmpty() && isLocalHost(probe.host());
        text.prepend(local ? QStringLiteral("http://") : QStringLiteral("https://"));
    }

    QUrl url(text);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        throw FormatError(strings.badAddress());
    // Every request goes to what is stored: no user name or password riding along in it, no
    // fragment that the requests would drop.
    if (url.authority().contains(u'@') || url.hasFragment()) throw FormatError(strings.badAddress());
    if (scheme == u"http" && !isLocalHost(url.host())) throw FormatError(strings.httpOnlyLocal());
    if (!schemeTyped && scheme == u"http" && url.port() == -1) url.setPort(3000);
    // "." and ".." resolved here, not by whoever reads the address later
    QString path = url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
    while (path.endsWith(u'/')) path.chop(1);
    // The path was read percent-encoded, so it is set in tolerant mode; the default mode would
    // encode its percent signs a second time.
    url.setPath(path.isEmpty() ? QStringLiteral("/api/v1") : path, QUrl::TolerantMode);
    return url.toString();
}

bool sameOrigin(QStringView a, QStringView b) {
    const QUrl first(a.toString());
    const QUrl second(b.toString());
    // The second host needs no test of its own: an empty one cannot equal the first.
    if (!first.isValid() || !second.isValid() || first.host().isEmpty()) return false;
    const auto port = [](const QUrl &url) { return url.port(url.scheme().toLower() == u"http" ? 80 : 443); };
    return first.scheme().toLower() == second.scheme().toLower() && first.host().toLower() == second.host().toLower() &&
           port(first) == port(second);
}

}  // namespace tolvu
