/*
 * Sends a login and password to one or several servers and boils their replies down to a single
 * step for the screen. attempt reads one HTTP reply into an Answer, and stepOf folds a list of
 * Answers into a step, whether one server was asked or many. The coroutines take Setup and their
 * other arguments by value, so a request in flight does not depend on the KaldroPhoneSignIn that
 * started it. Options in a choice may already hold open sessions, so a caller that gets one has to
 * end it with choose or leave.
 */
#include "ui_kit/connect/phone_sign_in.h"

#include "ui_kit/connect/connect_http.h"
#include "ui_kit/connect/phone.h"
#include "ui_kit/i18n/kaldro_strings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QUrl>

#include <vector>

namespace kaldro {

using connect::exchange;
using connect::HttpAnswer;
using connect::HttpCall;
using Setup = KaldroPhoneSignIn::Setup;

namespace {

// The answer of one server to one attempt.
struct Silent {
    QString server;
};
// A refusal with both flags false is one for some other reason. The flags are never both true,
// because attempt sets wrongPassword only when limited is false.
struct Refused {
    QString server;
    std::optional<QString> message;
    bool limited = false;
    bool wrongPassword = false;
};
// One server can stand for several networks. stepOf makes an option of each without a step, so
// picking one costs a second login that names its id.
struct Listed {
    QString server;
    QList<KaldroLoginNetwork> networks;  // at least one
};
struct Fit {
    QString server;
    KaldroPhoneFit step;
};
using Answer = std::variant<Silent, Refused, Listed, Fit>;

// ownClient is set only when the constructor got no client. Otherwise this follows the QPointer,
// which turns null once the owner deletes the manager.
QNetworkAccessManager *clientOf(const Setup &setup) {
    return setup.ownClient ? setup.ownClient.get() : setup.client.data();
}

QCoro::Task<HttpAnswer> post(Setup setup, QString url, QJsonObject body, std::optional<QString> token) {
    HttpCall call;
    call.method = "POST";
    call.url = QUrl(url);
    call.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    // The caller's headers are asked for anew at each request, so values that change between calls
    // are current.
    if (setup.headers) call.headers.append(setup.headers());
    if (token) call.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token->toUtf8()));
    call.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    call.timeout = setup.timeout;
    // the client may be gone by now (it is the REST client's): then nobody answers
    co_return co_await exchange(clientOf(setup), call);
}

// A missing key reads as an undefined value, which fromJson turns into nothing, so callers need
// not check for the key first.
std::optional<KaldroLoginNetwork> networkOf(const QJsonObject &object, QLatin1StringView key) {
    return KaldroLoginNetwork::fromJson(object.value(key));
}

QCoro::Task<Answer> attempt(Setup setup, QString server, QString login, QString password,
                            std::optional<QString> networkId) {
    QJsonObject body{{QStringLiteral("login"), login}, {QStringLiteral("password"), password}};
    // An empty id marks a server that named no network, so it is left out rather than sent as a
    // choice.
    if (networkId && !networkId->isEmpty()) body.insert(QStringLiteral("networkId"), *networkId);
    const std::optional<QString> noToken;
    const HttpAnswer answer = co_await post(setup, server + QStringLiteral("/auth/login"), body, noToken);
    if (answer.failed()) co_return Silent{server};

    // A body that is not a JSON object becomes an empty one. The lookups below then find nothing
    // and the status alone decides.
    const QJsonObject object = answer.object().value_or(QJsonObject());
    const int status = answer.status;
    // Success needs the token as well as the status. A 200 with an empty object passes this line
    // and ends as a Refused with both flags false.
    if (status >= 200 && status <= 299 && object.value(QLatin1StringView("accessToken")).isString())
        co_return Fit{server, KaldroPhoneSigned{server, object, networkOf(object, QLatin1StringView("network"))}};
    // These statuses say nothing about the password, so they count as silence. That lets signInAt
    // go on from a known server to the directory.
    if (status >= 500 || status == 408 || (status >= 300 && status <= 399)) co_return Silent{server};

    const QJsonObject error = connect::objectOf(object, QLatin1StringView("error"));
    const QJsonObject details = connect::objectOf(error, QLatin1StringView("details"));
    const std::optional<QString> message = connect::textOf(error, QLatin1StringView("message"));
    const std::optional<QString> rule = connect::textOf(details, QLatin1StringView("rule"));
    const std::optional<QString> challenge = connect::textOf(details, QLatin1StringView("challenge"));
    // Without a challenge the second step could not be answered, so such a reply falls through to
    // Refused.
    if (rule == u"SECOND_FACTOR_REQUIRED" && challenge) {
        // Only a JSON true counts; a missing value, the text "true" or the number 1 all give
        // false.
        const bool enrol = details.value(QLatin1StringView("enrol")) == QJsonValue(true);
        co_return Fit{server,
                      KaldroPhoneCode{server, *challenge, enrol, networkOf(details, QLatin1StringView("network"))}};
    }
    if (rule == u"NETWORK_CHOICE_REQUIRED" && details.value(QLatin1StringView("networks")).isArray()) {
        QList<KaldroLoginNetwork> networks;
        for (const QJsonValue &entry : details.value(QLatin1StringView("networks")).toArray())
            if (auto network = KaldroLoginNetwork::fromJson(entry)) networks.append(std::move(*network));
        // Entries that fromJson rejects were dropped above. If none is left the reply falls
        // through to Refused, which keeps Listed from ever being empty.
        if (!networks.isEmpty()) co_return Listed{server, networks};
    }
    // The lock is checked before the password: a 401 with ACCOUNT_LOCKED gives limited and not
    // wrongPassword, while a plain 401 gives wrongPassword.
    const bool limited = rule == u"ACCOUNT_LOCKED" || status == 429;
    co_return Refused{server, message, limited, status == 401 && !limited};
}

// Returns a reference into the step, so withLogo can change the network in place. The lambda
// spells out its return type because a deduced one would be a copy.
std::optional<KaldroLoginNetwork> &networkOfFit(KaldroPhoneFit &step) {
    return std::visit([](auto &s) -> std::optional<KaldroLoginNetwork> & { return s.network; }, step);
}

// A single step shows its network's logo.
QCoro::Task<KaldroPhoneStep> withLogo(Setup setup, KaldroPhoneFit step) {
    // This refers into the coroutine's own parameter, which lives in its frame and so stays valid
    // across the co_await.
    std::optional<KaldroLoginNetwork> &network = networkOfFit(step);
    if (network && network->logoUrl) {
        const std::optional<QByteArray> logo = co_await setup.directory->logo(network->logoUrl);
        network = network->withLogo(logo);
    }
    // The two variants are different types although they share alternatives, so the held value is
    // unpacked and wrapped again.
    co_return std::visit([](auto &s) { return KaldroPhoneStep(std::move(s)); }, step);
}

// Usable answers win over refusals: if one server signs in and another says the password is wrong,
// the result is signed in. Failures are weighed only when there is no option at all.
QCoro::Task<KaldroPhoneStep> stepOf(Setup setup, QList<Answer> answers) {
    QList<KaldroNetworkOption> options;
    for (const Answer &answer : answers) {
        if (const auto *fit = std::get_if<Fit>(&answer)) {
            KaldroPhoneFit step = fit->step;
            const std::optional<KaldroLoginNetwork> named = networkOfFit(step);
            // A server that named no network is shown by its host name with an empty id, so
            // several such options differ only by server.
            const KaldroLoginNetwork network =
                named.value_or(KaldroLoginNetwork{QString(), QUrl(fit->server).host(), std::nullopt, std::nullopt});
            options.append(KaldroNetworkOption{fit->server, network, step});
        } else if (const auto *listed = std::get_if<Listed>(&answer)) {
            for (const KaldroLoginNetwork &network : listed->networks)
                options.append(KaldroNetworkOption{listed->server, network, std::nullopt});
        }
    }

    // A single option with a step needs no question. A single listed network has no step yet and
    // still goes out as a choice of one.
    if (options.size() == 1 && options.front().step) co_return co_await withLogo(setup, *options.front().step);

    if (!options.isEmpty()) {
        // QCoro tasks start when called, so all logos load side by side and the wait is that of
        // the slowest, not the sum. The tasks can be moved but not copied, hence std::vector.
        std::vector<QCoro::Task<std::optional<QByteArray>>> logos;
        logos.reserve(options.size());
        for (const KaldroNetworkOption &option : options)
            logos.push_back(setup.directory->logo(option.network.logoUrl));
        for (qsizetype i = 0; i < options.size(); ++i) {
            const std::optional<QByteArray> logo = co_await std::move(logos[i]);
            options[i].network = options[i].network.withLogo(logo);
        }
        co_return KaldroPhoneChoice{options};
    }

    // With no option left the order is limited, silent, other, wrong. One wrong password beside
    // one silent server gives unreachable, since the silent one might have accepted it.
    const Refused *firstOther = nullptr;
    bool anySilent = false;
    for (const Answer &answer : answers) {
        if (const auto *refused = std::get_if<Refused>(&answer)) {
            if (refused->limited) co_return KaldroPhoneFailed{KaldroPhoneProblem::limited, refused->message};
            if (!refused->wrongPassword && !firstOther) firstOther = refused;
        }
        anySilent = anySilent || std::holds_alternative<Silent>(answer);
    }
    if (anySilent) co_return KaldroPhoneFailed{KaldroPhoneProblem::unreachable, std::nullopt};
    if (firstOther) co_return KaldroPhoneFailed{KaldroPhoneProblem::other, firstOther->message};
    // Reached only when each server called the password wrong; callers pass at least one answer.
    co_return KaldroPhoneFailed{KaldroPhoneProblem::wrong, std::nullopt};
}

QCoro::Task<KaldroPhoneStep> signInAt(Setup setup, QString login, QString password, std::optional<QString> networkId,
                                      std::optional<QString> server) {
    const std::optional<QString> phone = normalizePhone(login);
    if (server) {
        const Answer answer = co_await attempt(setup, *server, kaldroLoginOf(login), password, networkId);
        // Only silence with a usable phone goes on to the directory. A refusal by the known server
        // is final, and silence for a plain login becomes unreachable in stepOf.
        if (!(std::holds_alternative<Silent>(answer) && phone)) {
            const QList<Answer> one{answer};
            co_return co_await stepOf(setup, one);
        }
    }
    // Getting here without a phone means no server was given, as the block above has returned
    // otherwise.
    if (!phone) co_return KaldroPhoneFailed{KaldroPhoneProblem::notPhone, std::nullopt};

    QStringList servers;
    std::optional<KaldroPhoneFailed> directoryFailure;
    try {
        servers = co_await setup.directory->serversOf(*phone);
    } catch (const NetworkConnectError &error) {
        // Only the text for too many tries is passed on; the other problems get the app's own
        // wording. Exceptions of another type leave through the task.
        switch (error.problem()) {
            case NetworkConnectProblem::tooManyTries:
                directoryFailure = KaldroPhoneFailed{KaldroPhoneProblem::limited, error.message()};
                break;
            case NetworkConnectProblem::directoryUnavailable:
                directoryFailure = KaldroPhoneFailed{KaldroPhoneProblem::offline, std::nullopt};
                break;
            default:
                directoryFailure = KaldroPhoneFailed{KaldroPhoneProblem::unreachable, std::nullopt};
        }
    }
    if (directoryFailure) co_return *directoryFailure;
    // A phone the directory does not know gives the same step as a wrong password.
    if (servers.isEmpty()) co_return KaldroPhoneFailed{KaldroPhoneProblem::wrong, std::nullopt};

    // All at once; nothing is cancelled when one of them answers early.
    std::vector<QCoro::Task<Answer>> attempts;
    attempts.reserve(servers.size());
    for (const QString &each : servers) attempts.push_back(attempt(setup, each, *phone, password, std::nullopt));
    QList<Answer> answers;
    // Awaiting in list order keeps the directory's order whichever server answers first, so the
    // options and the first refusal message do not depend on timing.
    for (auto &each : attempts) {
        Answer answer = co_await std::move(each);
        answers.append(std::move(answer));
    }
    co_return co_await stepOf(setup, answers);
}

// Nobody waits for it and every failure is ignored: the tokens expire at the server anyway.
QCoro::Task<void> signOut(Setup setup, KaldroPhoneSigned step) {
    const std::optional<QString> token = connect::textOf(step.answer, QLatin1StringView("accessToken"));
    if (!token) co_return;
    co_await post(setup, step.server + QStringLiteral("/auth/logout"), QJsonObject(), token);
}

// Both parts are needed: one server can list several networks, and two servers that named none
// share the empty id.
bool sameOption(const KaldroNetworkOption &a, const KaldroNetworkOption &b) {
    return a.server == b.server && a.network.id == b.network.id;
}

// Every signed-in option of the choice but `kept`.
void signOutOthers(const Setup &setup, const KaldroPhoneChoice &choice, const KaldroNetworkOption *kept) {
    // A null kept spares nothing, which is how leave uses it.
    for (const KaldroNetworkOption &other : choice.options) {
        if ((kept && sameOption(other, *kept)) || !other.step) continue;
        // The task is dropped on purpose. It has already started and owns copies of its arguments,
        // so it runs on after this function returns. A step that waits for a second factor holds
        // no token and is passed over.
        if (const auto *signedIn = std::get_if<KaldroPhoneSigned>(&*other.step)) signOut(setup, *signedIn);
    }
}

QCoro::Task<KaldroPhoneStep> chooseAt(Setup setup, KaldroPhoneChoice choice, KaldroNetworkOption option, QString login,
                                      QString password) {
    // This comes before the new attempt, so the other sessions are ended even if that attempt
    // fails.
    signOutOthers(setup, choice, &option);
    // The option already carries its server's result, so the password is not sent again.
    if (option.step) {
        co_return std::visit([](const auto &s) { return KaldroPhoneStep(s); }, *option.step);
    }
    const Answer answer = co_await attempt(setup, option.server, kaldroLoginOf(login), password, option.network.id);
    const QList<Answer> one{answer};
    co_return co_await stepOf(setup, one);
}

}  // namespace

std::optional<KaldroLoginNetwork> KaldroLoginNetwork::fromJson(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QString> id = connect::textOf(object, QLatin1StringView("id"));
    const std::optional<QString> name = connect::filledTextOf(object, QLatin1StringView("name"));
    if (!id || !name) return std::nullopt;
    return KaldroLoginNetwork{*id, *name, connect::textOf(object, QLatin1StringView("logoUrl")), std::nullopt};
}

// Passing nothing clears the logo, so a network whose image did not load simply has none.
KaldroLoginNetwork KaldroLoginNetwork::withLogo(std::optional<QByteArray> bytes) const {
    KaldroLoginNetwork copy = *this;
    copy.logo = std::move(bytes);
    return copy;
}

NetworkLink KaldroLoginNetwork::linkAt(const QString &serverUrl) const {
    NetworkLink link;
    link.networkId = id;
    link.name = name;
    link.serverUrl = serverUrl;
    link.logoUrl = logoUrl;
    link.logo = logo;
    return link;
}

QString KaldroPhoneFailed::messageIn(const KaldroStrings &strings) const {
    switch (problem) {
        case KaldroPhoneProblem::wrong:
            return strings.wrongPhoneOrPassword();
        case KaldroPhoneProblem::notPhone:
            return strings.phoneNeeded();
        case KaldroPhoneProblem::limited:
            return message.value_or(strings.tooManyTries());
        case KaldroPhoneProblem::offline:
            return strings.directoryUnavailable();
        case KaldroPhoneProblem::unreachable:
            return strings.directoryDown();
        case KaldroPhoneProblem::other:
            return message.value_or(strings.serverError());
    }
    // Serves a value outside the enum; the switch has no default, so a compiler can warn when a
    // new problem is not handled.
    return strings.serverError();
}

KaldroPhoneSignIn::KaldroPhoneSignIn(std::shared_ptr<NetworkDirectory> directory, Headers headers,
                                     QNetworkAccessManager *client, std::chrono::milliseconds timeout)
    : setup_{std::move(directory), std::move(headers), client, nullptr, timeout} {
    // Shared ownership lets the copies of Setup in running coroutines keep this manager alive
    // after the sign-in object is gone.
    if (!client) setup_.ownClient = connect::makeManager();
}

QCoro::Task<KaldroPhoneStep> KaldroPhoneSignIn::signIn(QString login, QString password,
                                                       std::optional<QString> networkId,
                                                       std::optional<QString> server) const {
    return signInAt(setup_, std::move(login), std::move(password), std::move(networkId), std::move(server));
}

void KaldroPhoneSignIn::leave(const KaldroPhoneChoice &choice) const { signOutOthers(setup_, choice, nullptr); }

QCoro::Task<KaldroPhoneStep> KaldroPhoneSignIn::choose(KaldroPhoneChoice choice, KaldroNetworkOption option,
                                                       QString login, QString password) const {
    return chooseAt(setup_, std::move(choice), std::move(option), std::move(login), std::move(password));
}

}  // namespace kaldro
