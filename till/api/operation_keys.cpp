#include "till/api/operation_keys.h"

#include "till/api/uuid.h"
#include "till/core/ordered_json.h"
#include "till/core/settings_keys.h"
#include "till/core/settings_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tolvu {

OperationRecorded::OperationRecorded(QString operation, std::shared_ptr<OperationKeys> keys, QStringList others)
    : TillException(QStringLiteral("OperationRecorded(%1)").arg(operation)),
      operation_(std::move(operation)),
      keys_(std::move(keys)),
      others_(std::move(others)) {}

namespace {
QCoro::Task<void> releaseAll(std::shared_ptr<OperationKeys> keys, QString operation, QStringList others) {
    if (!keys) co_return;
    co_await keys->close(operation);
    for (const QString &other : others) co_await keys->close(other);
}
}  // namespace

QCoro::Task<void> OperationRecorded::release() const {
    return releaseAll(keys_, operation_, others_);
}

std::function<QCoro::Task<void>()> OperationRecorded::releaser() const {
    return [keys = keys_, operation = operation_, others = others_] { return releaseAll(keys, operation, others); };
}

OperationKeys::OperationKeys(std::shared_ptr<SettingsStore> store) : store_(std::move(store)) {}

QCoro::Task<void> OperationKeys::load() {
    // every first use waits for the one read
    if (!loading_) loading_ = Completion<void>::run(readStore());
    const Completion<void> loading = *loading_;
    co_await loading.wait();
}

QCoro::Task<void> OperationKeys::readStore() {
    std::optional<QString> text;
    bool unreadable = false;
    try {
        text = co_await store_->read(QString(keys::prefs::moneyOperationKeys));
    } catch (...) {
        unreadable = true;
    }
    if (unreadable) co_return;  // an empty book, overwritten by the next save
    const QJsonObject book = QJsonDocument::fromJson(text.value_or(QStringLiteral("{}")).toUtf8()).object();
    // Entry by entry: a damaged entry is skipped, the readable keys stay (losing one could
    // record a payment twice).
    const QJsonValue owner = book.value(u"owner");
    if (owner.isString()) owner_ = owner.toString();
    const QJsonObject stored = book.value(u"keys").toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (it.value().isString()) keys_.insert(it.key(), it.value().toString());
    for (const QJsonValue &name : book.value(u"recorded").toArray())
        if (name.isString() && !recorded_.contains(name.toString())) recorded_.append(name.toString());
}

QCoro::Task<void> OperationKeys::save() {
    OrderedJsonObject keys;
    for (auto it = keys_.cbegin(); it != keys_.cend(); ++it) keys.insert(it.key(), it.value());
    OrderedJsonArray recorded;
    for (const QString &name : recorded_) recorded.append(name);
    OrderedJsonObject book;
    book.insert(QStringLiteral("owner"), owner_ ? QJsonValue(*owner_) : QJsonValue(QJsonValue::Null));
    book.insert(QStringLiteral("keys"), keys);
    book.insert(QStringLiteral("recorded"), recorded);
    const QString text = book.toString();
    co_await store_->write(QString(keys::prefs::moneyOperationKeys), text);
}

QCoro::Task<QString> OperationKeys::open(QString operation) {
    co_await load();
    if (recorded_.contains(operation)) throw OperationRecorded(operation, shared_from_this());
    if (const auto it = keys_.constFind(operation); it != keys_.cend()) co_return QString(*it);
    const QString key = uuidV7();
    keys_.insert(operation, key);
    co_await save();
    co_return QString(key);
}

QCoro::Task<void> OperationKeys::close(QString operation) {
    co_await load();
    const bool hadKey = keys_.remove(operation) > 0;
    const bool wasRecorded = recorded_.removeAll(operation) > 0;
    if (hadKey || wasRecorded) co_await save();
}

QCoro::Task<void> OperationKeys::recorded(QString operation) {
    co_await load();
    if (!recorded_.contains(operation)) recorded_.append(operation);
    co_await save();
}

QCoro::Task<void> OperationKeys::signedIn(std::optional<QString> owner) {
    co_await load();
    if (owner_ == owner) co_return;
    owner_ = std::move(owner);
    keys_.clear();
    recorded_.clear();
    co_await save();
}

}  // namespace tolvu
