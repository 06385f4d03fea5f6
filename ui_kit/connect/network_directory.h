#pragma once
// The client of the maker's network directory: which customer servers know a phone, which
// network stands behind a network code (and whether it moved), a network's current code, and
// network logos. Talks past the till's REST client, with the platform's certificate checks.

#include "ui_kit/connect/connect_endpoints.h"
#include "ui_kit/connect/network_link.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace kaldro {

// The order counts: screens and tests name the kinds by index.
enum class NetworkConnectProblem {
    codeFormat,            // never raised here; only its text exists
    notFound,              // no network with the code
    tooManyTries,          // the directory or the network's server answered 429
    directoryUnavailable,  // no internet, or the code lookup got an unexpected status
    directoryDown,         // the internet works and the directory does not
    networkUnavailable,    // the network's own server failed
    badAnswer,             // an answer of the wrong form, or a redirect
};

class NetworkConnectError : public std::exception {
public:
    explicit NetworkConnectError(NetworkConnectProblem problem, std::optional<QString> networkName = std::nullopt,
                                 std::optional<QString> message = std::nullopt,
                                 std::optional<qint64> retryAfter = std::nullopt);

    NetworkConnectProblem problem() const { return problem_; }
    // The network whose server did not answer (networkUnavailable).
    std::optional<QString> networkName() const { return networkName_; }
    // The directory's own text, and the wait it demanded in seconds (tooManyTries).
    std::optional<QString> message() const { return message_; }
    std::optional<qint64> retryAfter() const { return retryAfter_; }

    // Always Russian.
    QString messageIn() const;
    const char *what() const noexcept override { return what_.constData(); }

private:
    NetworkConnectProblem problem_;
    std::optional<QString> networkName_;
    std::optional<QString> message_;
    std::optional<qint64> retryAfter_;
    QByteArray what_;
};

// A construction argument that cannot be used; name() is the argument's name.
class KaldroArgumentError : public std::invalid_argument {
public:
    KaldroArgumentError(QString name, QString message);
    QString name() const { return name_; }
    QString message() const { return message_; }

private:
    QString name_;
    QString message_;
};

class NetworkDirectory {
public:
    // Throws KaldroArgumentError ("url") for a directory address that is neither empty, HTTPS,
    // nor plain HTTP to this computer. Calls nothing.
    explicit NetworkDirectory(ConnectEndpoints endpoints = ConnectEndpoints::builtIn(),
                              std::chrono::milliseconds timeout = std::chrono::seconds(10));

    QString baseUrl() const { return setup_.base; }
    QString probeUrl() const { return setup_.probe; }

    // The servers that know the phone (normalized, see normalizePhone), in the directory's
    // order and without repeats; possibly none. Throws NetworkConnectError.
    QCoro::Task<QStringList> serversOf(QString phone) const;
    // The confirmed new link when the link's network moved to another server, else nothing.
    // Directory and server failures give nothing.
    QCoro::Task<std::optional<NetworkLink>> recheck(NetworkLink link) const;
    // The network's new code when its server reports a different valid one. Never throws.
    QCoro::Task<std::optional<QString>> currentCode(NetworkLink link) const;
    // The logo at an HTTPS address, 1 byte to 1 MiB. Never throws.
    QCoro::Task<std::optional<QByteArray>> logo(std::optional<QString> address) const;

    // Copied into every call, so that a call outlives the directory object safely.
    struct Setup {
        QString base;
        QString probe;
        std::chrono::milliseconds timeout;
        std::shared_ptr<QNetworkAccessManager> manager;
    };

private:
    Setup setup_;
};

}  // namespace kaldro
