#include "till/secure_store.h"

#include "runner/host_interface.h"
#include "till/core/async.h"

namespace tolvu {

namespace {
using Plugin = host::SecureStoragePlugin;

// The plug-in's answer to one call, awaited; a missing plug-in or a failure raises.
template <typename Call>
QCoro::Task<Plugin::Result> secureCall(Plugin *plugin, Call call) {
    if (!plugin) throw SecureStoreUnavailable(QStringLiteral("Secure storage unavailable: no secure storage plug-in"));
    Completion<Plugin::Result> answer;
    call(*plugin, [answer](Plugin::Result result) mutable { answer.complete(std::move(result)); });
    Plugin::Result result = co_await answer.wait();
    if (result.status == Plugin::Status::Failed)
        throw SecureStoreUnavailable(QStringLiteral("Secure storage unavailable: ") + result.error);
    co_return result;
}
}  // namespace

SecureStore::SecureStore(host::SecureStoragePlugin *plugin) : plugin_(plugin) {}

namespace {
// The call is named before it is awaited: GCC 12 destroys a lambda made inside a co_await
// expression twice.
QCoro::Task<std::optional<QString>> readFrom(Plugin *plugin, QString key) {
    auto call = [key](Plugin &p, Plugin::Done done) { p.read(key, std::move(done)); };
    const auto result = co_await secureCall(plugin, std::move(call));
    if (result.status == Plugin::Status::NotFound) co_return std::nullopt;
    co_return result.value;
}
}  // namespace

QCoro::Task<std::optional<QString>> SecureStore::read(QString key) {
    if (ahead_ && ahead_->key == key && !ahead_->taken) {
        // kept, so that whoever waits for the keychain still sees it out until it answers
        ahead_->taken = true;
        const Completion<std::optional<QString>> answer = ahead_->answer;
        return answer.wait();
    }
    return readFrom(plugin_, std::move(key));
}

void SecureStore::readAhead(QString key) {
    ahead_ = Ahead{key, Completion<std::optional<QString>>::run(readFrom(plugin_, key))};
}

bool SecureStore::awaitingAhead(const QString &key) const {
    return ahead_ && ahead_->key == key && !ahead_->answer.isDone();
}

QCoro::Task<void> SecureStore::write(QString key, std::optional<QString> value) {
    // the answer read ahead would be the one from before this write
    if (ahead_ && ahead_->key == key) ahead_.reset();
    auto call = [key, value](Plugin &p, Plugin::Done done) {
        if (value)
            p.write(key, *value, std::move(done));
        else
            p.remove(key, std::move(done));
    };
    co_await secureCall(plugin_, std::move(call));
}

}  // namespace tolvu
