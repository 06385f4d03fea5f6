#pragma once
// The tile address the server names for its map, taken only in a safe form: https (plain http
// only for this machine or the till's own server), the placeholders {s} {z} {x} {y} and {r}
// (always empty: the map asks no high-density tiles), {s} only inside the host's first label and
// {z} {x} {y} only in the path or query, subdomains that are host labels, no credentials. Every
// address the template can give is judged, not one sample of it.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tolvu::map {

class TileSource {
public:
    // Nothing when the template breaks a rule. trustedOrigin: the till's own server, which may
    // serve its tiles over plain http as it serves the rest. A subdomain whose address would
    // break a rule is left out.
    static std::optional<TileSource> from(const QString &urlTemplate, const QStringList &subdomains,
                                          const QUrl &trustedOrigin = QUrl());

    // The tile's address; the subdomain turns with x + y. An empty address when the filled one
    // is not on the scheme and host judged for its subdomain (it is then never asked).
    QUrl url(int z, int x, int y) const;
    const QString &urlTemplate() const { return template_; }
    const QStringList &subdomains() const { return subdomains_; }

private:
    QString template_;
    QStringList subdomains_;
    QStringList hosts_;  // the host each subdomain gives, in the same order (one when {s} is unused)
    QString scheme_;
};

}  // namespace tolvu::map
