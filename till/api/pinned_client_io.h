#pragma once
// The HTTP client the till talks to its servers through. Certificates are validated the normal
// way; a certificate that fails validation is still accepted when its SHA-256 is the one the
// network's server published for the branch edge, and only on connections to that edge.

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tolvu {

// A published edge certificate: its fingerprint (64 lower-case hex digits of the SHA-256 of the
// DER bytes) and the TLS origin it belongs to.
struct CertificatePin {
    QString fingerprint;
    QString host;  // lower case
    int port = 443;

    // The pin of `fingerprint` for the origin of `address` (https and wss share one origin).
    static CertificatePin forAddress(QString fingerprint, const QUrl &address);
    bool coversOrigin(const QUrl &url) const;
};

// Gives the pin in force at the moment of a check (the routing may change it at any time).
using PinSource = std::function<std::optional<CertificatePin>()>;

// 64 lower-case hex digits of the certificate's DER SHA-256.
QString certificateFingerprint(const QSslCertificate &certificate);

// Whether a certificate that failed normal validation on a connection to `url` is accepted.
// Compared as text: an upper-case pin never matches.
bool pinAccepts(const std::optional<CertificatePin> &pin, const QUrl &url, const QSslCertificate &peer);

// The certificate the peer showed, as the sslErrors handlers see it.
QSslCertificate peerCertificateOf(const QSslCertificate &fromConfiguration, const QList<QSslError> &errors);

// A client with the check above, asking `pin` afresh at every check. Redirects stay on the same
// origin (an "Authorization" header never follows a redirect elsewhere).
std::unique_ptr<QNetworkAccessManager> pinnedClient(PinSource pin);

}  // namespace tolvu
