#pragma once
// Reading server replies and stored JSON texts, one rule set for every record:
// - required members fail when absent, null or of another JSON type (JsonReadError names the key);
// - opt* members give nothing when absent or null (take a default with .value_or), but still fail
//   when present with another type;
// - flags are true only for JSON true and never fail.
// A reader parses into locals and builds its record at the end, so a failed read leaves nothing.
// Readers take json::Object (a QJsonObject converts to it); see json_value.h.

#include "till/core/exceptions.h"
#include "till/core/json_value.h"
#include "till/core/money.h"
#include "till/core/slices.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>

#include <exception>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace tolvu::json {

// A member name, written as a literal: json::text(o, "id").
class Key {
public:
    template <qsizetype N>
    constexpr Key(const char (&name)[N]) : name_(std::string_view(name, N - 1)) {}
    constexpr explicit Key(QLatin1StringView name) : name_(std::string_view(name.data(), std::size_t(name.size()))) {}

    constexpr QLatin1StringView view() const {
        return QLatin1StringView(name_.text.data(), qsizetype(name_.text.size()));
    }
    constexpr const detail::Name &name() const { return name_; }
    QString toString() const { return QString(view()); }

private:
    detail::Name name_;
};

namespace detail {
[[noreturn]] void fail(const QString &key, const QString &problem);
QString elementKey(Key array, qsizetype index);
[[noreturn]] void notAnObject(Key array, qsizetype index, const Value &element);

// Conversions of a present, non-null value; they fail naming the key.
QString asText(const Value &v, Key key);
std::string_view asTextBytes(const Value &v, Key key);
qint64 asInteger(const Value &v, Key key);
double asNumber(const Value &v, Key key);
qint64 asWholeNumber(const Value &v, Key key);
bool asBoolean(const Value &v, Key key);
Object asObject(const Value &v, Key key);
Array asArray(const Value &v, Key key);
Money asAmount(const Value &v, Key key);
QDateTime asInstant(const Value &v, Key key);

template <typename T, T (*convert)(const Value &, Key)>
T requiredMember(const Object &o, Key key) {
    const Value v = o.value(key.name());
    if (v.isUndefined()) fail(key.toString(), QStringLiteral("is missing"));
    if (v.isNull()) fail(key.toString(), QStringLiteral("is null"));
    return convert(v, key);
}

template <typename T, T (*convert)(const Value &, Key)>
std::optional<T> optionalMember(const Object &o, Key key) {
    const Value v = o.value(key.name());
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return convert(v, key);
}
}  // namespace detail

// A text.
inline QString text(const Object &o, Key k) { return detail::requiredMember<QString, detail::asText>(o, k); }
inline std::optional<QString> optText(const Object &o, Key k) {
    return detail::optionalMember<QString, detail::asText>(o, k);
}
// The same reads for a member wanted only as a code or for its kind: its UTF-8 bytes, valid while
// the document lives (no text is made).
inline std::string_view textBytes(const Object &o, Key k) {
    return detail::requiredMember<std::string_view, detail::asTextBytes>(o, k);
}
inline std::optional<std::string_view> optTextBytes(const Object &o, Key k) {
    return detail::optionalMember<std::string_view, detail::asTextBytes>(o, k);
}

// A text under `preferred` ("displayName") when given, else under `fallback` ("name"), which
// is then required.
inline QString textOr(const Object &o, Key preferred, Key fallback) {
    if (auto v = optText(o, preferred)) return *v;
    return text(o, fallback);
}

// A JSON number without fraction (5 and 5.0 alike: JSON cannot tell them apart).
inline qint64 integer(const Object &o, Key k) { return detail::requiredMember<qint64, detail::asInteger>(o, k); }
inline std::optional<qint64> optInteger(const Object &o, Key k) {
    return detail::optionalMember<qint64, detail::asInteger>(o, k);
}

// Any JSON number.
inline double number(const Object &o, Key k) { return detail::requiredMember<double, detail::asNumber>(o, k); }
inline std::optional<double> optNumber(const Object &o, Key k) {
    return detail::optionalMember<double, detail::asNumber>(o, k);
}

// Any JSON number taken as a whole number: a fraction is cut toward zero (2.9 → 2, -2.9 → -2).
inline qint64 wholeNumber(const Object &o, Key k) {
    return detail::requiredMember<qint64, detail::asWholeNumber>(o, k);
}
inline std::optional<qint64> optWholeNumber(const Object &o, Key k) {
    return detail::optionalMember<qint64, detail::asWholeNumber>(o, k);
}

// JSON true or false.
inline bool boolean(const Object &o, Key k) { return detail::requiredMember<bool, detail::asBoolean>(o, k); }
inline std::optional<bool> optBoolean(const Object &o, Key k) {
    return detail::optionalMember<bool, detail::asBoolean>(o, k);
}
// True only for JSON true; anything else, absence included, is false.
inline bool flag(const Object &o, Key k) { return o.value(k.name()).isTrue(); }

// A whole answer that must be an object; `what` names it in the failure.
inline QJsonObject answerObject(const QJsonValue &answer, const QString &what) {
    if (!answer.isObject()) detail::fail(what, QStringLiteral("is not an object"));
    return answer.toObject();
}
inline Object answerObject(const Value &answer, const QString &what) {
    if (!answer.isObject()) detail::fail(what, QStringLiteral("is not an object"));
    return answer.toObject();
}

inline Object object(const Object &o, Key k) { return detail::requiredMember<Object, detail::asObject>(o, k); }
inline std::optional<Object> optObject(const Object &o, Key k) {
    return detail::optionalMember<Object, detail::asObject>(o, k);
}

inline Array array(const Object &o, Key k) { return detail::requiredMember<Array, detail::asArray>(o, k); }
inline std::optional<Array> optArray(const Object &o, Key k) {
    return detail::optionalMember<Array, detail::asArray>(o, k);
}

// A decimal text read by Money::parse; a bad text fails with Money's message under the key, and
// an amount beyond Money::kReadLimitTiyn fails as "Amount out of range: <text>".
inline Money amount(const Object &o, Key k) { return detail::requiredMember<Money, detail::asAmount>(o, k); }
inline std::optional<Money> optAmount(const Object &o, Key k) {
    return detail::optionalMember<Money, detail::asAmount>(o, k);
}

// An ISO 8601 text (see parseInstant), kept in UTC when it names its zone (no local-time
// conversion per value: convert where shown); a text without a zone stays local time.
inline QDateTime instant(const Object &o, Key k) { return detail::requiredMember<QDateTime, detail::asInstant>(o, k); }
inline std::optional<QDateTime> optInstant(const Object &o, Key k) {
    return detail::optionalMember<QDateTime, detail::asInstant>(o, k);
}

// An array of objects: absent or null is empty; an element that is not an object fails ("items[2]").
QList<Object> objects(const Object &o, Key k);
// The same, as Qt's values, for callers that keep them.
QList<QJsonObject> qtObjects(const Object &o, Key k);
// An array of texts: absent or null is empty; an element that is not a text fails.
QStringList texts(const Object &o, Key k);

namespace detail {
// Records read with json::Object; a reader still written for QJsonObject gets one.
template <typename Read>
decltype(auto) readOne(Read &read, const Object &o) {
    if constexpr (std::is_invocable_v<Read &, const Object &>) {
        return read(o);
    } else {
        return read(o.toQJsonObject());
    }
}
template <typename Read>
using ReadResult = std::decay_t<decltype(readOne(std::declval<Read &>(), std::declval<const Object &>()))>;
}  // namespace detail

// An array of objects, each read by `read` (a record's fromJson); a failure inside an element
// names its path ("items[2].price").
template <typename Read>
auto list(const Object &o, Key k, Read read) {
    QList<detail::ReadResult<Read>> out;
    const auto items = optArray(o, k);
    if (!items) return out;
    out.reserve(items->size());
    qsizetype i = 0;
    for (const Value &item : *items) {
        if (!item.isObject()) detail::notAnObject(k, i, item);
        try {
            out.append(detail::readOne(read, item.toObject()));
        } catch (const JsonReadError &e) {
            throw e.under(detail::elementKey(k, i));
        }
        ++i;
    }
    return out;
}

namespace detail {
// read(item, state), a failure named as the item's place ("categories[2].name").
template <typename Read, typename State>
auto readItem(Read &read, const Object &item, State &state, Key k, qsizetype i) {
    try {
        return read(item, state);
    } catch (const JsonReadError &e) {
        throw e.under(elementKey(k, i));
    }
}
}  // namespace detail

// Reads each of `items` (the objects of the array under `k`) with read(item, state) and gives
// the results in order; for a big document, on several threads at once, consecutive items
// sharing a thread and a State (made for each thread; read must touch nothing else that another
// thread does). A failure inside an item names its place ("items[2].price"); as in an ordered
// read, the failure thrown is that of the first item that fails.
// The State of a read that keeps none.
struct NoState {};

template <typename State, typename Read>
auto readInSlices(const QList<Object> &items, Key k, Read read) {
    using Result = std::decay_t<std::invoke_result_t<Read &, const Object &, State &>>;
    QList<Result> out;
    const int slices = items.isEmpty() ? 1 : sliceCount(documentSize(items.first()), items.size());
    if (slices <= 1) {
        State state;
        out.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) out.append(detail::readItem(read, items[i], state, k, i));
        return out;
    }
    struct Slice {
        QList<Result> results;
        std::exception_ptr failure;
    };
    std::vector<Slice> done(static_cast<std::size_t>(slices));
    // only looked at from the other threads: a copy of a value would count it on its document
    const std::span<const Object> all(items.constData(), std::size_t(items.size()));
    runSlices(slices, [&](int s) {
        const qsizetype from = sliceStart(items.size(), s, slices);
        const qsizetype to = sliceStart(items.size(), s + 1, slices);
        Slice &mine = done[std::size_t(s)];
        try {
            const QList<Object> own = onThisThread(all.subspan(std::size_t(from), std::size_t(to - from)));
            State state;
            mine.results.reserve(to - from);
            for (qsizetype i = from; i < to; ++i)
                mine.results.append(detail::readItem(read, own[i - from], state, k, i));
        } catch (...) {
            mine.failure = std::current_exception();
        }
    });
    // each slice stopped at its first failure: the first slice's to fail holds the first one
    for (const Slice &slice : done) {
        if (slice.failure) std::rethrow_exception(slice.failure);
    }
    out.reserve(items.size());
    for (Slice &slice : done) out.append(std::move(slice.results));
    return out;
}

// The same as list(), read in slices on several threads for a big document: `read` must be a
// plain record reader (it touches nothing but the object it is given).
template <typename Read>
auto listInSlices(const Object &o, Key k, Read read) {
    using Result = detail::ReadResult<Read>;
    const auto items = optArray(o, k);
    if (!items) return QList<Result>();
    // the elements before the first that is not an object, which fails once they have read
    QList<Object> objects;
    objects.reserve(items->size());
    Value notObject;
    for (const Value &item : *items) {
        if (!item.isObject()) {
            notObject = item;
            break;
        }
        objects.append(item.toObject());
    }
    QList<Result> out = readInSlices<NoState>(
        objects, k, [&](const Object &item, NoState &) { return Result(detail::readOne(read, item)); });
    if (!notObject.isUndefined()) detail::notAnObject(k, objects.size(), notObject);
    return out;
}

// An array of objects that must be there (absent or null fails), each read by `read`.
template <typename Read>
auto requiredList(const Object &o, Key k, Read read) {
    array(o, k);
    return list(o, k, read);
}

// A nested object read by `read`; a failure inside it names its path ("payment.due").
template <typename Read>
auto record(const Object &o, Key k, Read read) {
    const Object inner = object(o, k);
    try {
        return detail::readOne(read, inner);
    } catch (const JsonReadError &e) {
        throw e.under(k.toString());
    }
}
// The same for an object that may be absent or null.
template <typename Read>
auto optRecord(const Object &o, Key k, Read read) -> std::optional<detail::ReadResult<Read>> {
    const auto inner = optObject(o, k);
    if (!inner) return std::nullopt;
    try {
        return detail::readOne(read, *inner);
    } catch (const JsonReadError &e) {
        throw e.under(k.toString());
    }
}

}  // namespace tolvu::json
