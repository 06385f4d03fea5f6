#pragma once
// The map's tiles: fetched from the tile host with a client of their own (so nothing of the
// till's sign-in ever goes with them), capped in size before and after decoding, decoded once as
// PNG or JPEG on a worker thread and kept in memory, up to a byte budget, for every map of the
// process.

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace tolvu::map {

class TileStore : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;
    // The largest picture taken as a tile (a high-density tile at most); anything larger is refused
    // before it is decoded.
    static constexpr int kMaxSide = 512;
    static constexpr qint64 kMaxKeptBytes = 96 * 1024 * 1024;
    static constexpr int kMaxTiles = 768;
    static constexpr int kRetryMs = 5000;
    // The map view's name and the app's package identifier.
    static QByteArray userAgent();

    explicit TileStore(QObject *parent = nullptr, qint64 keptBytes = kMaxKeptBytes);
    ~TileStore() override;
    // The one store of the application (made on first use, gone with the application).
    static TileStore &shared();

    // The decoded tile when it is kept; otherwise starts its fetch (once) and gives null.
    const QImage *tile(const QUrl &url);
    // The decoded tile when it is kept, asking nothing.
    const QImage *kept(const QUrl &url) const;
    // A tile that failed is asked again once retryMs() has passed; one the host could not be
    // reached for, at once when another tile arrives (the host is there again).
    bool failed(const QUrl &url) const { return failed_.contains(url.toString()); }
    int retryMs() const { return retryMs_; }
    void setRetryMs(int ms) { retryMs_ = ms; }
    // Every failed tile may be asked again now (the link is back).
    void retryNow();
    // How many tiles were decoded, for the one-decode-per-entry rule.
    int decodes() const { return decodes_; }
    int fetches() const { return fetches_; }
    // The bytes of the decoded tiles kept, never above the budget the store was made with.
    qint64 keptBytes() const { return tiles_.totalCost(); }
    void clear();

    // Reads the bytes as a PNG or a JPEG by their signature, up to kMaxSide on each side; a
    // null image otherwise. Safe on any thread.
    static QImage decode(const QByteArray &bytes);

Q_SIGNALS:
    void arrived(const QUrl &url);
    // A tile failed; it is asked again on the next paint once retryMs() has passed.
    void missed(const QUrl &url);
    // Failed tiles may be asked again.
    void retrying();

private:
    void finished(QNetworkReply *reply, const QString &key);
    void decoded(const QString &key, const QImage &image);
    void fail(const QString &key, bool unreached);

    QNetworkAccessManager *network_;
    QCache<QString, QImage> tiles_;
    QSet<QString> loading_;
    struct Failure {
        QElapsedTimer since;
        bool unreached = false;  // no answer at all, rather than a refused one
    };
    QHash<QString, Failure> failed_;
    QThreadPool decoders_;
    int retryMs_ = kRetryMs;
    int decodes_ = 0;
    int fetches_ = 0;
};

}  // namespace tolvu::map
