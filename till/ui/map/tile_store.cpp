#include "till/ui/map/tile_store.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tolvu::map {

QByteArray TileStore::userAgent() { return QByteArrayLiteral("TolvuZoneMap (kz.tolvu.pos)"); }

TileStore::TileStore(QObject *parent) : QObject(parent), network_(new QNetworkAccessManager(this)), tiles_(kMaxTiles) {
    // no cookies and no cache on disk: the tile host learns nothing of the till
    network_->setCookieJar(nullptr);
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

TileStore::~TileStore() = default;

TileStore &TileStore::shared() {
    static QPointer<TileStore> store;
    if (!store) store = new TileStore(QCoreApplication::instance());
    return *store;
}

void TileStore::clear() {
    tiles_.clear();
    failed_.clear();
}

QImage TileStore::decode(const QByteArray &bytes) {
    static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    if (bytes.startsWith(png)) return QImage::fromData(bytes, "PNG");
    if (bytes.startsWith("\xFF\xD8\xFF")) return QImage::fromData(bytes, "JPG");
    return QImage();
}

const QImage *TileStore::tile(const QUrl &url) {
    const QString key = url.toString();
    if (const QImage *kept = tiles_.object(key)) return kept;
    if (loading_.contains(key)) return nullptr;
    if (const auto failed = failed_.constFind(key); failed != failed_.cend()) {
        if (failed->elapsed() < kRetryMs) return nullptr;
        failed_.erase(failed);
    }
    loading_.insert(key);
    ++fetches_;
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", userAgent());
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = network_->get(request);
    // a tile over the cap is dropped as soon as it is seen to be one
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBytes || total > kMaxBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] { finished(reply, key); });
    return nullptr;
}

void TileStore::finished(QNetworkReply *reply, const QString &key) {
    reply->deleteLater();
    loading_.remove(key);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        const QByteArray bytes = reply->read(kMaxBytes + 1);
        if (bytes.size() <= kMaxBytes) image = decode(bytes);
    }
    if (image.isNull()) {
        QElapsedTimer since;
        since.start();
        failed_.insert(key, since);
        return;
    }
    ++decodes_;
    // one conversion here, so that painting never converts again
    tiles_.insert(key, new QImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
    Q_EMIT arrived(QUrl(key));
}

}  // namespace tolvu::map
