/*
 * Asks a directory service over HTTP which servers know a phone and which server stands behind a
 * network code, and turns failures into typed errors. The public queries are thin: they hand a
 * copy of the setup to free coroutines, which build a call with callTo(), await exchange() and
 * judge the status before the body. When the directory itself gives no answer, a second call to
 * the probe address decides which error to report. recheck() chains two steps, the directory's
 * lookup and then a confirmation by the found server, while currentCode() asks the link's own
 * server alone.
 */
#include "ui_kit/connect/network_directory.h"

#include "ui_kit/connect/connect_http.h"
#include "ui_kit/i18n/kaldro_strings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace kaldro {

using connect::exchange;
using connect::HttpAnswer;
using connect::HttpCall;
using connect::isAddressWith;
using connect::pathSegment;
using connect::withoutTrailingSlashes;
using Problem = NetworkConnectProblem;
using Setup = NetworkDirectory::Setup;

namespace {

const QLatin1StringView kHttps("https");

HttpCall callTo(const Setup &setup, QByteArray method, const QString &url) {
    HttpCall call;
    call.method = std::move(method);
    call.url = QUrl(url);
    call.headers = {{"Accept", "application/json"}};
    call.timeout = setup.timeout;
    return call;
}

// Why did the directory fail: an answer from the probe means the internet works.
QCoro::Task<NetworkConnectError> probeFailure(Setup setup) {
    // Only whether the probe answered counts; its status is not looked at, so even a 404 from it
    // proves the connection and blames the directory.
    const HttpCall call = callTo(setup, "GET", setup.probe);
    const HttpAnswer answer = co_await exchange(setup.manager.get(), call);
    co_return NetworkConnectError(answer.failed() ? Problem::directoryUnavailable : Problem::directoryDown);
}

// Always throws: the probe's verdict.
QCoro::Task<void> throwProbeFailure(Setup setup) {
    // Callers co_await this, so the error surfaces inside their own coroutine and the lines after
    // the await are not reached.
    const NetworkConnectError error = co_await probeFailure(std::move(setup));
    throw error;
}

// The directory's own message and the wait it demands, from a 429.
NetworkConnectError tooManyTriesOf(const HttpAnswer &answer) {
    const QJsonObject error = connect::objectOf(answer.object().value_or(QJsonObject()), QLatin1StringView("error"));
    const std::optional<QString> message = connect::filledTextOf(error, QLatin1StringView("message"));
    std::optional<qint64> wait;
    const QJsonValue seconds =
        connect::objectOf(error, QLatin1StringView("details")).value(QLatin1StringView("retryAfterSeconds"));
    // The body's number wins over the header. Rounding up keeps a retry from starting too early:
    // 2.3 becomes 3, -5 becomes 0.
    if (seconds.isDouble()) {
        // bounded, so that no absurd number overflows the conversion
        wait = static_cast<qint64>(std::ceil(std::clamp(seconds.toDouble(), 0.0, 1e9)));
    } else {
        // Without a number in the body the Retry-After header is used. Its date form does not
        // parse as a whole number and leaves the wait empty.
        bool ok = false;
        const qint64 header = answer.header("retry-after").trimmed().toLongLong(&ok);
        if (ok) wait = header;
    }
    return NetworkConnectError(Problem::tooManyTries, std::nullopt, message, wait);
}

// Setup and phone are taken by value because the coroutine frame must own them: the caller's
// objects may be gone when the answer arrives.
QCoro::Task<QStringList> serversOfAt(Setup setup, QString phone) {
    // An empty base means that no directory is configured; the probe still runs, to choose between
    // the two directory errors.
    if (setup.base.isEmpty()) co_await throwProbeFailure(setup);
    HttpCall call = callTo(setup, "POST", setup.base + QStringLiteral("/directory/sign-in"));
    call.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    call.body = QJsonDocument(QJsonObject{{QStringLiteral("phone"), phone}}).toJson(QJsonDocument::Compact);
    const HttpAnswer answer = co_await exchange(setup.manager.get(), call);
    if (answer.failed()) co_await throwProbeFailure(setup);
    // 429 has to be picked out before the general status check below, which would report it as
    // directoryDown and lose the wait.
    if (answer.status == 429) throw tooManyTriesOf(answer);
    if (answer.status >= 300 && answer.status <= 399) throw NetworkConnectError(Problem::badAnswer);
    if (answer.status != 200 && answer.status != 201) throw NetworkConnectError(Problem::directoryDown);

    const std::optional<QJsonObject> body = answer.object();
    // A missing or mistyped list is an error, but an empty array is a good answer: no server knows
    // the phone.
    if (!body || !body->value(QLatin1StringView("servers")).isArray()) throw NetworkConnectError(Problem::badAnswer);
    // A development directory (plain HTTP to this computer) may name development servers.
    const bool development = QUrl(setup.base).scheme() == u"http";
    QStringList servers;
    for (const QJsonValue &entry : body->value(QLatin1StringView("servers")).toArray()) {
        const std::optional<QString> url = connect::textOf(entry.toObject(), QLatin1StringView("serverUrl"));
        if (!url) continue;
        // An unacceptable address drops its own entry and leaves the rest of the list usable.
        if (!isAddressWith(*url, kHttps) && !(development && isKaldroServerUrl(*url))) continue;
        // Slashes go before the duplicate check, so two entries that differ only by a trailing
        // slash count as one. The first occurrence keeps its place in the order.
        const QString server = withoutTrailingSlashes(*url);
        if (!servers.contains(server)) servers.append(server);
    }
    co_return servers;
}

// The network behind a code, as the directory knows it: no network id and no logo yet.
QCoro::Task<NetworkLink> lookUp(Setup setup, QString code) {
    // Same start as serversOfAt(): without a base address there is nothing to ask, and the probe's
    // verdict is thrown.
    if (setup.base.isEmpty()) co_await throwProbeFailure(setup);
    // a code that cannot stand as a path segment names no network
    const std::optional<QString> segment = pathSegment(code);
    if (!segment) throw NetworkConnectError(Problem::notFound);
    const HttpCall call = callTo(setup, "GET", setup.base + QStringLiteral("/directory/networks/") + *segment);
    const HttpAnswer answer = co_await exchange(setup.manager.get(), call);
    if (answer.failed()) co_await throwProbeFailure(setup);
    if (answer.status == 404) throw NetworkConnectError(Problem::notFound);
    if (answer.status == 429) throw NetworkConnectError(Problem::tooManyTries);
    if (answer.status >= 300 && answer.status <= 399) throw NetworkConnectError(Problem::badAnswer);
    // Unlike serversOfAt(), an unexpected status here, such as 500, gives directoryUnavailable and
    // not directoryDown, and no probe is sent.
    if (answer.status != 200) throw NetworkConnectError(Problem::directoryUnavailable);

    const QJsonObject body = answer.object().value_or(QJsonObject());
    const std::optional<QString> name = connect::filledTextOf(body, QLatin1StringView("name"));
    const std::optional<QString> serverUrl = connect::textOf(body, QLatin1StringView("serverUrl"));
    const QJsonValue logoUrl = body.value(QLatin1StringView("logoUrl"));
    // The logo is optional, so absent and null both pass; another type or an address that is not
    // HTTPS spoils the whole answer. confirm() is milder on this point.
    const bool logoOk =
        logoUrl.isUndefined() || logoUrl.isNull() || (logoUrl.isString() && isAddressWith(logoUrl.toString(), kHttps));
    // The answer must repeat the very code that was asked for, so a reply about another network is
    // not taken for this one. Plain HTTP is refused here even with a development directory.
    if (connect::textOf(body, QLatin1StringView("code")) != code || !name || !serverUrl ||
        !isAddressWith(*serverUrl, kHttps) || !logoOk)
        throw NetworkConnectError(Problem::badAnswer);

    NetworkLink link;
    link.code = code;
    link.name = *name;
    link.serverUrl = withoutTrailingSlashes(*serverUrl);
    if (logoUrl.isString()) link.logoUrl = logoUrl.toString();
    co_return link;
}

QCoro::Task<std::optional<QByteArray>> logoAt(Setup setup, std::optional<QString> address) {
    co_return co_await connect::downloadLogo(setup.manager.get(), std::move(address), setup.timeout);
}

// The directory's link, confirmed by the network's own server at its new address.
QCoro::Task<NetworkLink> confirm(Setup setup, NetworkLink found) {
    const QString code = found.code.value_or(QString());
    const std::optional<QString> segment = pathSegment(code);
    if (!segment) throw NetworkConnectError(Problem::badAnswer);
    const HttpCall call = callTo(setup, "GET", found.serverUrl + QStringLiteral("/network-connect/") + *segment);
    const HttpAnswer answer = co_await exchange(setup.manager.get(), call);
    // The name goes into the error because the networkUnavailable text names the network whose
    // server failed.
    if (answer.failed() || answer.status >= 500) throw NetworkConnectError(Problem::networkUnavailable, found.name);
    if (answer.status == 429) throw NetworkConnectError(Problem::tooManyTries);
    const std::optional<QJsonObject> body = answer.object();
    // The new server must know the code itself; the directory's word alone does not move the till.
    if (answer.status != 200 || !body || connect::textOf(*body, QLatin1StringView("code")) != code)
        throw NetworkConnectError(Problem::badAnswer);

    NetworkLink confirmed;
    confirmed.code = code;
    // The server's own name for the network is preferred, with the directory's as the fallback.
    // networkId stays empty, so the confirmed link is identified by its code.
    confirmed.name = connect::filledTextOf(*body, QLatin1StringView("name")).value_or(found.name);
    confirmed.serverUrl = found.serverUrl;
    // A bad logo address costs the logo, not the move.
    const std::optional<QString> logoUrl = connect::textOf(*body, QLatin1StringView("logoUrl"));
    if (logoUrl && isAddressWith(*logoUrl, kHttps)) {
        confirmed.logoUrl = logoUrl;
        confirmed.logo = co_await logoAt(setup, logoUrl);
    }
    co_return confirmed;
}

QCoro::Task<std::optional<NetworkLink>> recheckAt(Setup setup, NetworkLink link) {
    // A link known by its network id alone has no code to look up, so a move cannot be detected
    // for it.
    if (!link.code) co_return std::nullopt;
    std::optional<NetworkLink> moved;
    try {
        const NetworkLink found = co_await lookUp(setup, *link.code);
        // The same address means no move, and the network's server is then not called at all.
        if (found.serverUrl == link.serverUrl) co_return std::nullopt;
        moved = co_await confirm(setup, found);
    } catch (const NetworkConnectError &) {
        // Any typed failure of either step reads as "not moved", so the caller keeps the link it
        // has.
        co_return std::nullopt;
    }
    // When the logo address is unchanged, a failed download does not cost the logo: the old bytes
    // are carried over. Two links without a logo address also count as unchanged.
    if (!moved->logo && moved->logoUrl == link.logoUrl) moved->logo = link.logo;
    co_return moved;
}

QCoro::Task<std::optional<QString>> currentCodeAt(Setup setup, NetworkLink link) {
    // A link without a code, or with one that cannot stand in a path, ends here before anything is
    // sent.
    const std::optional<QString> segment = link.code ? pathSegment(*link.code) : std::nullopt;
    if (!segment) co_return std::nullopt;
    const HttpCall call = callTo(setup, "GET", link.serverUrl + QStringLiteral("/network-connect/") + *segment);
    const HttpAnswer answer = co_await exchange(setup.manager.get(), call);
    if (answer.failed() || answer.status != 200) co_return std::nullopt;
    const std::optional<QJsonObject> body = answer.object();
    // The echoed code shows that the server is speaking of this network before its currentCode is
    // believed.
    if (!body || connect::textOf(*body, QLatin1StringView("code")) != link.code) co_return std::nullopt;
    const std::optional<QString> current = connect::textOf(*body, QLatin1StringView("currentCode"));
    const std::optional<QString> code = current ? normalizeNetworkCode(*current) : std::nullopt;
    // The reported code is compared after normalizing, so the same code written with spaces or in
    // lower case does not count as new.
    if (!code || code == link.code) co_return std::nullopt;
    co_return code;
}

}  // namespace

// what_ is filled by messageIn(), which reads the other members, so it must stay the last one
// declared in the class. Keeping the bytes lets what() hand out a pointer that lives as long as
// the error.
NetworkConnectError::NetworkConnectError(NetworkConnectProblem problem, std::optional<QString> networkName,
                                         std::optional<QString> message, std::optional<qint64> retryAfter)
    : problem_(problem),
      networkName_(std::move(networkName)),
      message_(std::move(message)),
      retryAfter_(retryAfter),
      what_(messageIn().toUtf8()) {}

QString NetworkConnectError::messageIn() const {
    const KaldroStrings &ru = kaldroStringsFor(u"ru");
    switch (problem_) {
        case Problem::codeFormat:
            return ru.networkCodeFormat();
        case Problem::notFound:
            return ru.networkNotFound();
        case Problem::tooManyTries:
            // The directory's own text takes precedence over the built-in one.
            return message_.value_or(ru.tooManyTries());
        case Problem::directoryUnavailable:
            return ru.directoryUnavailable();
        case Problem::directoryDown:
            return ru.directoryDown();
        case Problem::networkUnavailable:
            return ru.networkUnavailable(networkName_.value_or(QString()));
        case Problem::badAnswer:
            return ru.networkCheckFailed();
    }
    // Reached only by a value outside the enumeration, since the switch returns for each named
    // kind.
    return ru.networkCheckFailed();
}

// The base class is initialized first, so it reads name and message before they are moved into the
// members.
KaldroArgumentError::KaldroArgumentError(QString name, QString message)
    : std::invalid_argument((name + QStringLiteral(": ") + message).toStdString()),
      name_(std::move(name)),
      message_(std::move(message)) {}

QCoro::Task<ConnectEndpoints> ConnectEndpoints::read(std::shared_ptr<KeyValueStore> store) {
    ConnectEndpoints endpoints = builtIn();
    try {
        // Both keys are read before either is applied: if the second read throws, the first
        // override is dropped too and the built-in pair stays together.
        const std::optional<QString> directory = co_await store->read(directoryUrlKey());
        const std::optional<QString> probe = co_await store->read(probeUrlKey());
        if (directory && !directory->trimmed().isEmpty()) endpoints.directoryUrl = directory->trimmed();
        if (probe && !probe->trimmed().isEmpty()) endpoints.probeUrl = probe->trimmed();
    } catch (...) {
        // unreadable preferences: the built-in services
    }
    co_return endpoints;
}

NetworkDirectory::NetworkDirectory(ConnectEndpoints endpoints, std::chrono::milliseconds timeout)
    : setup_{withoutTrailingSlashes(std::move(endpoints.directoryUrl)), std::move(endpoints.probeUrl), timeout, {}} {
    // An empty address is accepted and means no directory; serversOf() and recheck() then go to
    // the probe instead.
    if (!setup_.base.isEmpty()) {
        const QUrl url(setup_.base, QUrl::StrictMode);
        const bool https = isAddressWith(setup_.base, kHttps);
        const bool local = url.isValid() && url.scheme() == u"http" && connect::isLoopbackHost(url.host());
        if (!https && !local)
            throw KaldroArgumentError(QStringLiteral("url"), QStringLiteral("the directory of networks is https only"));
    }
    // Created after the check, so a refused address throws before any manager exists.
    setup_.manager = connect::makeManager();
}

// Not a coroutine itself: setup_ is copied into the frame of serversOfAt() before this returns, so
// `this` is not needed while the call runs. The three methods below work the same way.
QCoro::Task<QStringList> NetworkDirectory::serversOf(QString phone) const {
    return serversOfAt(setup_, std::move(phone));
}

QCoro::Task<std::optional<NetworkLink>> NetworkDirectory::recheck(NetworkLink link) const {
    return recheckAt(setup_, std::move(link));
}

QCoro::Task<std::optional<QString>> NetworkDirectory::currentCode(NetworkLink link) const {
    return currentCodeAt(setup_, std::move(link));
}

QCoro::Task<std::optional<QByteArray>> NetworkDirectory::logo(std::optional<QString> address) const {
    return logoAt(setup_, std::move(address));
}

}  // namespace kaldro
