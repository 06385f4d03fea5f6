#include "till/ui/map/tile_source.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <cstdlib>

namespace tolvu::map {

namespace {

bool loopback(const QString &host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
    return b.isValid() && !b.host().isEmpty() && a.scheme() == b.scheme() &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(80) == b.port(80);
}

QString filled(QString text, const QString &s, int z, int x, int y) {
    text.replace(QStringLiteral("{s}"), s);
    text.replace(QStringLiteral("{z}"), QString::number(z));
    text.replace(QStringLiteral("{x}"), QString::number(x));
    text.replace(QStringLiteral("{y}"), QString::number(y));
    return text;
}

}  // namespace

std::optional<TileSource> TileSource::from(const QString &urlTemplate, const QStringList &subdomains,
                                           const QUrl &trustedOrigin) {
    static const QRegularExpression placeholder(QStringLiteral("\\{([^}]*)\\}"));
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9-]+$"));
    const QString text = urlTemplate.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool usesSubdomain = false;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (name == u"s")
            usesSubdomain = true;
        else if (name != u"z" && name != u"x" && name != u"y")
            return std::nullopt;
    }
    // a brace left over would reach the tile host unfilled
    if (QString(text).remove(placeholder).contains(u'{') || QString(text).remove(placeholder).contains(u'}'))
        return std::nullopt;

    TileSource source;
    source.template_ = text;
    for (const QString &s : subdomains)
        if (label.match(s).hasMatch()) source.subdomains_.append(s);
    if (usesSubdomain && source.subdomains_.isEmpty()) return std::nullopt;

    // judged on a filled-in sample, so the host is the one the tiles will come from
    const QUrl sample(filled(text, source.subdomains_.value(0), 0, 0, 0), QUrl::StrictMode);
    if (!sample.isValid() || sample.host().isEmpty() || !sample.userInfo().isEmpty()) return std::nullopt;
    if (sample.scheme() == u"https") return source;
    if (sample.scheme() == u"http" && (loopback(sample.host()) || sameOrigin(sample, trustedOrigin))) return source;
    return std::nullopt;
}

QUrl TileSource::url(int z, int x, int y) const {
    const QString s = subdomains_.isEmpty() ? QString() : subdomains_.at(std::abs(x + y) % subdomains_.size());
    return QUrl(filled(template_, s, z, x, y), QUrl::StrictMode);
}

}  // namespace tolvu::map
