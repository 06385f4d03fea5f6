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
    text.replace(QStringLiteral("{r}"), QString());
    return text;
}

// Where each placeholder may stand: the template is read as scheme "://" host [":" port] and
// the rest, the host's first label being the only part that {s} may change and the rest (before
// any fragment) the only part that {z} {x} {y} may. The scheme and port are never filled.
bool placed(const QString &text) {
    static const QRegularExpression form(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)([/?][^#]*)?(#.*)?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return false;
    if (m.captured(1).contains(u'{')) return false;
    const QString authority = m.captured(2);
    const QString rest = m.captured(3);
    if (m.captured(4).contains(u'{')) return false;
    if (authority.contains(u'@')) return false;
    const qsizetype dot = authority.indexOf(u'.');
    const qsizetype colon = authority.indexOf(u':');
    qsizetype firstLabelEnd = authority.size();
    if (dot >= 0) firstLabelEnd = dot;
    if (colon >= 0 && colon < firstLabelEnd) firstLabelEnd = colon;
    const QString firstLabel = authority.left(firstLabelEnd);
    if (authority.mid(firstLabelEnd).contains(u'{')) return false;
    if (firstLabel.count(QStringLiteral("{s}")) > 1) return false;
    if (QString(firstLabel).remove(QStringLiteral("{s}")).contains(u'{')) return false;
    return !rest.contains(QStringLiteral("{s}"));
}

}  // namespace

std::optional<TileSource> TileSource::from(const QString &urlTemplate, const QStringList &subdomains,
                                           const QUrl &trustedOrigin) {
    static const QRegularExpression placeholder(QStringLiteral("\\{([^}]*)\\}"));
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    const QString text = urlTemplate.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool usesSubdomain = false;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (name == u"s")
            usesSubdomain = true;
        else if (name != u"z" && name != u"x" && name != u"y" && name != u"r")
            return std::nullopt;
    }
    // a brace left over would reach the tile host unfilled
    if (QString(text).remove(placeholder).contains(u'{') || QString(text).remove(placeholder).contains(u'}'))
        return std::nullopt;
    if (!placed(text)) return std::nullopt;

    // Judged on the address each subdomain gives: only the host's first label changes with it,
    // and the numbers only the path, so these are every scheme and host the tiles come from.
    const auto judged = [&](const QString &s) -> std::optional<QUrl> {
        const QUrl sample(filled(text, s, 0, 0, 0), QUrl::StrictMode);
        if (!sample.isValid() || sample.host().isEmpty() || !sample.userInfo().isEmpty()) return std::nullopt;
        if (sample.scheme() == u"https") return sample;
        if (sample.scheme() == u"http" && (loopback(sample.host()) || sameOrigin(sample, trustedOrigin))) return sample;
        return std::nullopt;
    };
    TileSource source;
    source.template_ = text;
    if (!usesSubdomain) {
        const std::optional<QUrl> sample = judged(QString());
        if (!sample) return std::nullopt;
        source.scheme_ = sample->scheme();
        source.hosts_.append(sample->host());
        for (const QString &s : subdomains)
            if (label.match(s).hasMatch()) source.subdomains_.append(s);
        return source;
    }
    for (const QString &s : subdomains) {
        if (!label.match(s).hasMatch()) continue;
        const std::optional<QUrl> sample = judged(s);
        if (!sample) continue;
        // one scheme for all: a template whose scheme could differ by subdomain is not one source
        if (!source.scheme_.isEmpty() && sample->scheme() != source.scheme_) return std::nullopt;
        source.scheme_ = sample->scheme();
        source.subdomains_.append(s);
        source.hosts_.append(sample->host());
    }
    if (source.subdomains_.isEmpty()) return std::nullopt;
    return source;
}

QUrl TileSource::url(int z, int x, int y) const {
    if (hosts_.isEmpty()) return QUrl();
    qsizetype turn = 0;
    QString s;
    if (!subdomains_.isEmpty()) {
        turn = qsizetype(std::abs(qint64(x) + y) % subdomains_.size());
        s = subdomains_.at(turn);
    }
    const QUrl url(filled(template_, s, z, x, y), QUrl::StrictMode);
    const QString &host = hosts_.at(hosts_.size() == 1 ? 0 : turn);
    // the address as it will be asked, checked once more: the same scheme and host as judged
    if (!url.isValid() || url.scheme() != scheme_ || url.host() != host || !url.userInfo().isEmpty()) return QUrl();
    return url;
}

}  // namespace tolvu::map
