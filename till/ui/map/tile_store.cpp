#include "till/ui/map/tile_store.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tolvu::map {

QByteArray TileStore::userAgent() { return QByteArrayLiteral("TolvuZoneMap (kz.tolvu.pos)"); }

TileStore::TileStore(QObject *parent, qint64 keptBytes)
    : QObject(parent), network_(new QNetworkAccessManager(this)), tiles_(keptBytes) {
    decoders_.setMaxThreadCount(2);
    // no cookies and no cache on disk: the tile host learns nothing of the till
    network_->setCookieJar(nullptr);
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

TileStore::~TileStore() {
    // no worker may post to a store that is gone
    decoders_.clear();
    decoders_.waitForDone();
}

TileStore &TileStore::shared() {
    static QPointer<TileStore> store;
    if (!store) store = new TileStore(QCoreApplication::instance());
    return *store;
}

void TileStore::clear() {
    tiles_.clear();
    failed_.clear();
}

void TileStore::retryNow() {
    if (failed_.isEmpty()) return;
    failed_.clear();
    Q_EMIT retrying();
}

QImage TileStore::decode(const QByteArray &bytes) {
    static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const char *format = nullptr;
    if (bytes.startsWith(png))
        format = "PNG";
    else if (bytes.startsWith("\xFF\xD8\xFF"))
        format = "JPG";
    if (!format) return QImage();
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    // the size from the header, before a pixel is decoded: a small body may unpack to a huge picture
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return QImage();
    QImage image = reader.read();
    if (image.isNull() || image.width() > kMaxSide || image.height() > kMaxSide) return QImage();
    // one conversion here, so that painting never converts again; an opaque tile stays opaque,
    // which spares every frame its blending
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

const QImage *TileStore::kept(const QUrl &url) const { return tiles_.object(url.toString()); }

const QImage *TileStore::tile(const QUrl &url) {
    if (url.isEmpty()) return nullptr;
    const QString key = url.toString();
    if (const QImage *kept = tiles_.object(key)) return kept;
    if (loading_.contains(key)) return nullptr;
    if (const auto failed = failed_.constFind(key); failed != failed_.cend()) {
        if (failed->since.elapsed() < retryMs_) return nullptr;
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
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray bytes;
    if (reply->error() == QNetworkReply::NoError && status == 200) bytes = reply->read(kMaxBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxBytes) return fail(key, status == 0);
    // decoded on a worker: the UI thread only takes the finished picture
    decoders_.start([this, key, bytes = std::move(bytes)] {
        QImage image = decode(bytes);
        QMetaObject::invokeMethod(
            this, [this, key, image = std::move(image)] { decoded(key, image); }, Qt::QueuedConnection);
    });
}

void TileStore::fail(const QString &key, bool unreached) {
    loading_.remove(key);
    Failure failure;
    failure.since.start();
    failure.unreached = unreached;
    failed_.insert(key, failure);
    Q_EMIT missed(QUrl(key));
}

void TileStore::decoded(const QString &key, const QImage &image) {
    if (image.isNull()) return fail(key, false);
    loading_.remove(key);
    ++decodes_;
    tiles_.insert(key, new QImage(image), qsizetype(image.sizeInBytes()));
    // the host answers again: what it could not be reached for is worth asking at once
    const qsizetype before = failed_.size();
    for (auto it = failed_.begin(); it != failed_.end();) it = it->unreached ? failed_.erase(it) : std::next(it);
    Q_EMIT arrived(QUrl(key));
    if (failed_.size() != before) Q_EMIT retrying();
}

}  // namespace tolvu::map
