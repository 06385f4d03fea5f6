#pragma once
// The map's tiles: fetched from the tile host with a client of their own (so nothing of the
// till's sign-in ever goes with them), capped in size, decoded once as PNG or JPEG and kept in
// memory for every map of the process.

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace tolvu::map {

class TileStore : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;
    static constexpr int kMaxTiles = 768;
    static constexpr qint64 kRetryMs = 30000;
    // The map view's name and the app's package identifier.
    static QByteArray userAgent();

    explicit TileStore(QObject *parent = nullptr);
    ~TileStore() override;
    // The one store of the application (made on first use, gone with the application).
    static TileStore &shared();

    // The decoded tile when it is kept; otherwise starts its fetch (once) and gives null.
    const QImage *tile(const QUrl &url);
    // A tile that failed is asked again only after kRetryMs, so a lost link heals by itself.
    bool failed(const QUrl &url) const { return failed_.contains(url.toString()); }
    // How many tiles were decoded, for the one-decode-per-entry rule.
    int decodes() const { return decodes_; }
    int fetches() const { return fetches_; }
    void clear();

    // Reads the bytes as a PNG or a JPEG by their signature; a null image otherwise.
    static QImage decode(const QByteArray &bytes);

Q_SIGNALS:
    void arrived(const QUrl &url);

private:
    void finished(QNetworkReply *reply, const QString &key);

    QNetworkAccessManager *network_;
    QCache<QString, QImage> tiles_;
    QSet<QString> loading_;
    QHash<QString, QElapsedTimer> failed_;
    int decodes_ = 0;
    int fetches_ = 0;
};

}  // namespace tolvu::map
