#pragma once
// The tile address the server names for its map, taken only in a safe form: https (plain http
// only for this machine or the till's own server), the placeholders {s} {z} {x} {y} and no
// others, subdomains of letters, digits and hyphens, no credentials in the address.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tolvu::map {

class TileSource {
public:
    // Nothing when the template breaks a rule. trustedOrigin: the till's own server, which may
    // serve its tiles over plain http as it serves the rest.
    static std::optional<TileSource> from(const QString &urlTemplate, const QStringList &subdomains,
                                          const QUrl &trustedOrigin = QUrl());

    // The tile's address; the subdomain turns with x + y.
    QUrl url(int z, int x, int y) const;
    const QString &urlTemplate() const { return template_; }
    const QStringList &subdomains() const { return subdomains_; }

private:
    QString template_;
    QStringList subdomains_;
};

}  // namespace tolvu::map
