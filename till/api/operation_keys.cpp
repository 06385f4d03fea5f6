/*
 * Hands out one stored key per money operation and refuses a name already marked recorded. The
 * public calls first await load(), then change the names in memory and let save() write the whole
 * book as one JSON text. Calls that work on a single name also retire old names on the way. When
 * open() refuses, the OperationRecorded it throws carries the book, so whoever catches it can free
 * the name through close().
 */
#include "till/api/operation_keys.h"

#include "till/api/uuid.h"
#include "till/core/ordered_json.h"
#include "till/core/settings_keys.h"
#include "till/core/settings_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tolvu {

OperationRecorded::OperationRecorded(QString operation, std::shared_ptr<OperationKeys> keys, QStringList others,
                                     std::optional<QJsonObject> answer)
    : TillException(QStringLiteral("OperationRecorded(%1)").arg(operation)),
      operation_(std::move(operation)),
      keys_(std::move(keys)),
      others_(std::move(others)),
      answer_(std::move(answer)) {}

namespace {
// The arguments are taken by value so that the coroutine frame owns them: a release may still be
// running after the exception that started it is gone.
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

OperationKeys::OperationKeys(std::shared_ptr<SettingsStore> store, const Clock &clock)
    : store_(std::move(store)), clock_(&clock) {}

QCoro::Task<void> OperationKeys::load() {
    // every first use waits for the one read
    if (!loading_) loading_ = Completion<void>::run(readStore());
    // Waits on a copy in this frame, not on the member, across the suspension.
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
    // Stays empty when the store has no text, so the first save always finds a difference and
    // writes.
    stored_ = text;
    // Text that is not a JSON object parses to an empty object, which gives an empty book and no
    // failure.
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
    // QMap iterates in name order and the members go in fixed order, so an unchanged book gives
    // the same text and the comparison below can skip the write.
    for (auto it = keys_.cbegin(); it != keys_.cend(); ++it) keys.insert(it.key(), it.value());
    OrderedJsonArray recorded;
    for (const QString &name : recorded_) recorded.append(name);
    OrderedJsonObject book;
    book.insert(QStringLiteral("owner"), owner_ ? QJsonValue(*owner_) : QJsonValue(QJsonValue::Null));
    book.insert(QStringLiteral("keys"), keys);
    book.insert(QStringLiteral("recorded"), recorded);
    const QString text = book.toString();
    if (stored_ == text) co_return;
    // Set before the await, so that a save starting during this write compares with the text
    // already on its way.
    stored_ = text;
    try {
        co_await store_->write(QString(keys::prefs::moneyOperationKeys), text);
    } catch (...) {
        stored_.reset();  // unknown now: the next save writes whatever it has
        throw;
    }
}

// The date inside the key wins; otherwise the first call for a name fixes its date as now.
// firstSeen_ is not part of the saved text, so after a restart an undated name is dated afresh.
qint64 OperationKeys::madeAt(const QString &operation) {
    if (const auto it = keys_.constFind(operation); it != keys_.cend())
        if (const std::optional<qint64> made = uuidV7Time(*it)) return *made;
    const auto seen = firstSeen_.constFind(operation);
    if (seen != firstSeen_.cend()) return *seen;
    const qint64 now = clock_->now().toMSecsSinceEpoch();
    firstSeen_.insert(operation, now);
    return now;
}

bool OperationKeys::retireOld() {
    const qint64 now = clock_->now().toMSecsSinceEpoch();
    const qint64 oldest = now - std::chrono::milliseconds(kKeptFor).count();
    // The names are copied out first because the loop below removes from both containers. A
    // recorded name that still has a key is listed once.
    QStringList names = keys_.keys();
    for (const QString &name : recorded_)
        if (!keys_.contains(name)) names.append(name);
    bool retired = false;
    for (const QString &name : names) {
        // The limit is 86,400,000 ms back: a name made exactly then stays, one made a millisecond
        // earlier goes.
        if (madeAt(name) >= oldest) continue;
        keys_.remove(name);
        recorded_.removeAll(name);
        firstSeen_.remove(name);
        retired = true;
    }
    return retired;
}

QCoro::Task<QString> OperationKeys::open(QString operation) {
    co_await load();
    // Retiring comes before the recorded check, so a name whose mark has aged out opens again with
    // a new key.
    const bool retired = retireOld();
    if (recorded_.contains(operation)) {
        if (retired) co_await save();
        throw OperationRecorded(operation, shared_from_this());
    }
    if (const auto it = keys_.constFind(operation); it != keys_.cend()) {
        // Copied before the save: other calls may change the map while this one is suspended, and
        // the iterator would not survive that.
        const QString key = *it;
        if (retired) co_await save();
        co_return key;
    }
    const QString key = uuidV7(clock_->now().toMSecsSinceEpoch());
    keys_.insert(operation, key);
    firstSeen_.remove(operation);
    // The key is written before the caller gets it, so a restart after the send still finds the
    // key that was sent.
    co_await save();
    co_return QString(key);
}

QCoro::Task<void> OperationKeys::close(QString operation) {
    co_await load();
    keys_.remove(operation);
    recorded_.removeAll(operation);
    firstSeen_.remove(operation);
    retireOld();
    co_await save();
}

QCoro::Task<void> OperationKeys::recorded(QString operation) {
    co_await load();
    retireOld();
    if (!recorded_.contains(operation)) {
        // The key itself stays in the book: it dates the mark, and open() tests the mark before it
        // looks for a key.
        recorded_.append(operation);
        madeAt(operation);  // dated from now when its key carries no date
    }
    co_await save();
}

QCoro::Task<std::optional<QString>> OperationKeys::held(QString operation) {
    co_await load();
    if (retireOld()) co_await save();
    const auto it = keys_.constFind(operation);
    if (it == keys_.cend()) co_return std::nullopt;
    const QString key = *it;  // a copy: the book keeps its own
    co_return key;
}

QCoro::Task<void> OperationKeys::hold(QString name, QString text) {
    co_await load();
    retireOld();
    // Replaces an earlier text under the name, and its mark and date go too. A text that carries
    // no date is dated at the next retirement pass.
    keys_.insert(name, text);
    recorded_.removeAll(name);
    firstSeen_.remove(name);
    co_await save();
}

QCoro::Task<void> OperationKeys::signedIn(std::optional<QString> owner) {
    co_await load();
    // Compared only after load(), since the owner may come from the store. No owner counts as a
    // value of its own: going from an owner to none, or from none to an owner, empties the book.
    if (owner_ == owner) co_return;
    owner_ = std::move(owner);
    keys_.clear();
    recorded_.clear();
    firstSeen_.clear();
    co_await save();
}

}  // namespace tolvu
