/*
 * Lets a connection continue past failed certificate validation when the peer's certificate
 * matches the pin for that origin. The sslErrors handler finds the certificate, asks the source
 * for the current pin, and pinAccepts() checks the origin before the fingerprint. A refusal leaves
 * the TLS error standing, so the request fails.
 */
#include "till/api/pinned_client_io.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace tolvu {

namespace {
int defaultPort(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"ws" ? 80 : 443;
}
}  // namespace

CertificatePin CertificatePin::forAddress(QString fingerprint, const QUrl &address) {
    // The port is always made explicit: an https address without one gets 443, and so equals the
    // same host written with ":443".
    return CertificatePin{std::move(fingerprint), address.host().toLower(), address.port(defaultPort(address))};
}

bool CertificatePin::coversOrigin(const QUrl &url) const {
    // A pin without a host covers nothing, even a URL whose host is empty too.
    return !host.isEmpty() && url.host().toLower() == host && url.port(defaultPort(url)) == port;
}

QString certificateFingerprint(const QSslCertificate &certificate) {
    return QString::fromLatin1(QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex());
}

bool pinAccepts(const std::optional<CertificatePin> &pin, const QUrl &url, const QSslCertificate &peer) {
    if (!pin || peer.isNull() || !pin->coversOrigin(url)) return false;
    return certificateFingerprint(peer) == pin->fingerprint;
}

QSslCertificate peerCertificateOf(const QSslCertificate &fromConfiguration, const QList<QSslError> &errors) {
    if (!fromConfiguration.isNull()) return fromConfiguration;
    // the leaf is the certificate the first error names
    for (const QSslError &e : errors)
        if (!e.certificate().isNull()) return e.certificate();
    return QSslCertificate();
}

std::unique_ptr<QNetworkAccessManager> pinnedClient(PinSource pin) {
    auto client = std::make_unique<QNetworkAccessManager>();
    client->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    QObject::connect(client.get(), &QNetworkAccessManager::sslErrors, client.get(),
                     [pin = std::move(pin)](QNetworkReply *reply, const QList<QSslError> &errors) {
                         const QSslCertificate peer =
                             peerCertificateOf(reply->sslConfiguration().peerCertificate(), errors);
                         // Must be called while the signal is being handled, or the handshake is
                         // given up. It applies to this reply alone, so another connection is
                         // checked again.
                         if (pinAccepts(pin ? pin() : std::nullopt, reply->url(), peer)) reply->ignoreSslErrors();
                     });
    return client;
}

}  // namespace tolvu
