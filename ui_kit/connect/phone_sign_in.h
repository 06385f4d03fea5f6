#pragma once
// The administrator's sign-in by phone (or, at a known server, by login) and password. Tries
// the known server first; when that is silent, or none is known, asks the network directory
// which servers know the phone and tries them all at once. The answers come down to one step:
// signed in, a second factor asked, a choice of networks, or a failure of a kind.

#include "ui_kit/connect/network_directory.h"
#include "ui_kit/connect/network_link.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QNetworkAccessManager;

namespace kaldro {

class KaldroStrings;

// A network named in a server's login answer.
struct KaldroLoginNetwork {
    QString id;    // empty for a server that named no network
    QString name;  // trimmed, not blank
    std::optional<QString> logoUrl;
    std::optional<QByteArray> logo;

    // Nothing unless an object with a text "id" and a name that is not blank.
    static std::optional<KaldroLoginNetwork> fromJson(const QJsonValue &value);
    KaldroLoginNetwork withLogo(std::optional<QByteArray> bytes) const;
    // The link a till joins for this network at that server; it has no code.
    NetworkLink linkAt(const QString &serverUrl) const;

    bool operator==(const KaldroLoginNetwork &) const = default;
};

// Signed in at `server`; `answer` is the whole login answer, tokens included: hand it to the
// REST client and nowhere else.
struct KaldroPhoneSigned {
    QString server;
    QJsonObject answer;
    std::optional<KaldroLoginNetwork> network;
};

// The server demands a second factor; with `enrol` an authenticator must be enrolled first.
struct KaldroPhoneCode {
    QString server;
    QString challenge;
    bool enrol = false;
    std::optional<KaldroLoginNetwork> network;
};

// What a server gave when it fitted: the step its network goes on with.
using KaldroPhoneFit = std::variant<KaldroPhoneSigned, KaldroPhoneCode>;

struct KaldroNetworkOption {
    QString server;
    KaldroLoginNetwork network;
    std::optional<KaldroPhoneFit> step;  // nothing for a network listed in a choice answer
};

// At least one option.
struct KaldroPhoneChoice {
    QList<KaldroNetworkOption> options;
};

enum class KaldroPhoneProblem {
    wrong,        // wrong phone or password
    notPhone,     // not a phone, and no server is known
    limited,      // too many tries, or the account is locked
    offline,      // no internet
    unreachable,  // no server or directory answered
    other,        // a server refused for another reason
};

struct KaldroPhoneFailed {
    KaldroPhoneProblem problem = KaldroPhoneProblem::other;
    std::optional<QString> message;  // a server's or the directory's own text

    QString messageIn(const KaldroStrings &strings) const;
};

using KaldroPhoneStep = std::variant<KaldroPhoneSigned, KaldroPhoneCode, KaldroPhoneChoice, KaldroPhoneFailed>;

// Made by the caller for each sign-in; keeps nothing between calls. Copies share the HTTP client.
class KaldroPhoneSignIn {
public:
    using Headers = std::function<QList<QPair<QByteArray, QByteArray>>()>;

    // client: the HTTP client to send through (the till gives its REST client's); the
    // certificate rules it applies through its own sslErrors signal hold here too. It is never
    // closed here. Without one the sign-in keeps its own.
    KaldroPhoneSignIn(std::shared_ptr<NetworkDirectory> directory, Headers headers, QNetworkAccessManager *client,
                      std::chrono::milliseconds timeout);

    // networkId goes only to the known server.
    QCoro::Task<KaldroPhoneStep> signIn(QString login, QString password,
                                        std::optional<QString> networkId = std::nullopt,
                                        std::optional<QString> server = std::nullopt) const;
    // Goes on with one option of a choice, and signs out of the other networks it signed in to.
    QCoro::Task<KaldroPhoneStep> choose(KaldroPhoneChoice choice, KaldroNetworkOption option, QString login,
                                        QString password) const;
    // Leaves a choice unanswered: signs out, in the background, of every network of it that
    // already signed in, so that no session stays open unseen.
    void leave(const KaldroPhoneChoice &choice) const;

    struct Setup {
        std::shared_ptr<NetworkDirectory> directory;
        Headers headers;
        QPointer<QNetworkAccessManager> client;
        std::shared_ptr<QNetworkAccessManager> ownClient;
        std::chrono::milliseconds timeout;
    };

private:
    Setup setup_;
};

}  // namespace kaldro
