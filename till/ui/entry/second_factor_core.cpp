/*
 * Gives the second-factor page a get and a post that reach the REST client only for fixed paths:
 * status by get; setup, confirm and disable by post. Both keep the client by pointer, so it must
 * outlive them.
 */
#include "till/ui/entry/second_factor_core.h"

#include "till/api/core_api.h"

namespace tolvu {

namespace {
using Core = kaldro::KaldroCoreSecondFactor;

bool isPostPath(const QString &path) {
    return path == QLatin1StringView(Core::kSetupPath) || path == QLatin1StringView(Core::kConfirmPath) ||
           path == QLatin1StringView(Core::kDisablePath);
}

// The co_return is never reached but makes this a coroutine, so the exception is stored in the
// task and surfaces when the page awaits it, not at the call.
QCoro::Task<QJsonValue> refused(QString path) {
    throw SecondFactorPathRefused(path);
    co_return QJsonValue();
}
}  // namespace

SecondFactorPathRefused::SecondFactorPathRefused(const QString &path)
    : std::logic_error(("not a second-factor path: " + path).toStdString()) {}

SecondFactorCalls secondFactorCalls(CoreApi &api) {
    CoreApi *client = &api;
    Core::Get get = [client](QString path, std::optional<QUrlQuery> query) -> QCoro::Task<QJsonValue> {
        if (path != QLatin1StringView(Core::kStatusPath)) return refused(path);
        std::optional<Query> pairs;
        // An absent query stays absent, while an empty one becomes an empty list.
        if (query) {
            pairs.emplace();
            for (const auto &[key, value] : query->queryItems(QUrl::FullyDecoded)) pairs->append({key, value});
        }
        return client->get(path, pairs);
    };
    Core::Post post = [client](QString path, QJsonObject body) -> QCoro::Task<QJsonValue> {
        if (!isPostPath(path)) return refused(path);
        return client->post(path, JsonBody(body));
    };
    return SecondFactorCalls{std::move(get), std::move(post)};
}

kaldro::KaldroCoreSecondFactor tillSecondFactor(CoreApi &api, std::function<QString(std::exception_ptr)> messageOf) {
    SecondFactorCalls calls = secondFactorCalls(api);
    return Core(std::move(calls.get), std::move(calls.post), std::move(messageOf));
}

}  // namespace tolvu
