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

#include <array>
#include <bit>

#include <exception>
#include <initializer_list>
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

// The rules for a member's value `v` (undefined when absent) under `key`.
template <typename T, T (*convert)(const Value &, Key)>
T requiredValue(const Value &v, Key key) {
    if (v.isUndefined()) fail(key.toString(), QStringLiteral("is missing"));
    if (v.isNull()) fail(key.toString(), QStringLiteral("is null"));
    return convert(v, key);
}
template <typename T, T (*convert)(const Value &, Key)>
std::optional<T> optionalValue(const Value &v, Key key) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return convert(v, key);
}

template <typename T, T (*convert)(const Value &, Key)>
T requiredMember(const Object &o, Key key) {
    return requiredValue<T, convert>(o.value(key.name()), key);
}

template <typename T, T (*convert)(const Value &, Key)>
std::optional<T> optionalMember(const Object &o, Key key) {
    return optionalValue<T, convert>(o.value(key.name()), key);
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

// Codes the till knows (statuses, kinds, channels), each a text made once for the program and
// copied for free: a code read among them is that text instead of a text made for it; any other
// text is read as ever. ASCII texts.
class KnownCodes {
public:
    explicit KnownCodes(std::initializer_list<QString> codes);
    // The known text written as `bytes`, or nullptr.
    const QString *find(std::string_view bytes) const;

private:
    static constexpr std::size_t kLongest = 32;
    struct Code {
        QByteArray bytes;
        QString text;
    };
    QList<Code> byLength_[kLongest + 1];
};

namespace detail {
QList<Object> objectsOf(const Value &v, Key k);
// The array objectsOf reads, checked the same way, without a list made of it: empty when absent
// or null.
Array objectArrayOf(const Value &v, Key k);
// A text as asText reads it, made at once rather than looked for among the texts made already
// (ids seldom repeat).
QString asOwnText(const Value &v, Key key);
QString asCode(const Value &v, Key key, const KnownCodes &known);
QStringList textsOf(const Value &v, Key k);
}  // namespace detail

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
namespace detail {
template <typename Read>
auto listOf(const Value &v, Key k, Read read) {
    QList<detail::ReadResult<Read>> out;
    const auto items = optionalValue<Array, asArray>(v, k);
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
}  // namespace detail

template <typename Read>
auto list(const Object &o, Key k, Read read) {
    return detail::listOf(o.value(k.name()), k, read);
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
    // more pieces than threads, taken in turn, so that a thread slowed down takes fewer; each
    // piece keeps a State of its own, each thread one handle on the document
    constexpr qsizetype kPiecesPerSlice = 4;
    const auto pieces = int(std::min(items.size(), qsizetype(slices) * kPiecesPerSlice));
    struct alignas(64) Piece {  // apart, as each is written by its own thread
        QList<Result> results;
        std::exception_ptr failure;
    };
    std::vector<Piece> done(static_cast<std::size_t>(pieces));
    std::vector<QList<Object>> own(static_cast<std::size_t>(slices));
    // only looked at from the other threads: a copy of a value would count it on its document
    const std::span<const Object> all(items.constData(), std::size_t(items.size()));
    runPieces(pieces, slices, [&](int p, int worker) {
        const qsizetype from = sliceStart(items.size(), p, pieces);
        const qsizetype to = sliceStart(items.size(), p + 1, pieces);
        Piece &mine = done[std::size_t(p)];
        try {
            QList<Object> &mineAll = own[std::size_t(worker)];
            if (mineAll.isEmpty()) mineAll = onThisThread(all);
            State state;
            mine.results.reserve(to - from);
            for (qsizetype i = from; i < to; ++i) mine.results.append(detail::readItem(read, mineAll[i], state, k, i));
        } catch (...) {
            mine.failure = std::current_exception();
        }
    });
    // each piece stopped at its first failure: the first piece's to fail holds the first one
    for (const Piece &piece : done) {
        if (piece.failure) std::rethrow_exception(piece.failure);
    }
    out.reserve(items.size());
    for (Piece &piece : done) out.append(std::move(piece.results));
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

namespace detail {
template <typename Read>
auto recordOf(const Value &v, Key k, Read read) {
    const Object inner = requiredValue<Object, asObject>(v, k);
    try {
        return readOne(read, inner);
    } catch (const JsonReadError &e) {
        throw e.under(k.toString());
    }
}
template <typename Read>
auto optRecordOf(const Value &v, Key k, Read read) -> std::optional<ReadResult<Read>> {
    const auto inner = optionalValue<Object, asObject>(v, k);
    if (!inner) return std::nullopt;
    try {
        return readOne(read, *inner);
    } catch (const JsonReadError &e) {
        throw e.under(k.toString());
    }
}
}  // namespace detail

// A nested object read by `read`; a failure inside it names its path ("payment.due").
template <typename Read>
auto record(const Object &o, Key k, Read read) {
    return detail::recordOf(o.value(k.name()), k, read);
}
// The same for an object that may be absent or null.
template <typename Read>
auto optRecord(const Object &o, Key k, Read read) -> std::optional<detail::ReadResult<Read>> {
    return detail::optRecordOf(o.value(k.name()), k, read);
}

// ---- Members known by name ----
// A record read by the thousand names the members it reads once, as Members<"id", "name", ...>:
// one walk over its object then puts each in its place, and the reads below take it from there
// (json::text<"id">(members)) by the same rules as the reads above. A name outside the list does
// not compile. It is the object (for readers that take one) for as long as it lives.
namespace detail {
template <std::size_t N>
struct FixedName {
    char text[N]{};
    constexpr FixedName(const char (&name)[N]) {  // NOLINT: written as a literal
        for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};
}  // namespace detail

template <detail::FixedName... Names>
class Members {
public:
    explicit Members(const Object &object) : object_(object) { detail::Picker::walk(object_, kSlots, at_.data()); }
    Members(const Members &) = delete;
    Members &operator=(const Members &) = delete;

    operator const Object &() const { return object_; }  // NOLINT: implicit, to read it as an object
    const Object &object() const { return object_; }

    template <detail::FixedName K>
    Value get() const {
        constexpr std::size_t i = indexOf(K.view());
        static_assert(i < kCount, "the name is not one of the record's members");
        return detail::Picker::value(object_, at_[i]);
    }

private:
    static constexpr std::size_t kCount = sizeof...(Names);
    static constexpr std::size_t kSlotCount = std::bit_ceil(2 * kCount);
    static consteval std::size_t indexOf(std::string_view name) {
        constexpr std::string_view names[] = {Names.view()...};
        for (std::size_t i = 0; i < kCount; ++i)
            if (names[i] == name) return i;
        return kCount;
    }
    static consteval std::array<detail::PickSlot, kSlotCount> slots() {
        std::array<detail::PickSlot, kSlotCount> out{};
        for (auto &slot : out) slot.index = detail::kFreeSlot;
        constexpr std::string_view names[] = {Names.view()...};
        for (std::size_t i = 0; i < kCount; ++i) {
            const std::uint64_t head = detail::nameHead(names[i]);
            std::size_t s = detail::pickHash(head, names[i].size()) & (kSlotCount - 1);
            while (out[s].index != detail::kFreeSlot) s = (s + 1) & (kSlotCount - 1);
            const std::uint64_t second = names[i].size() > 8 ? detail::nameHead(names[i].substr(8)) : 0;
            out[s] = {head, second, std::uint32_t(names[i].size()), std::uint32_t(i), names[i]};
        }
        return out;
    }
    static constexpr std::array<detail::PickSlot, kSlotCount> kSlots = slots();

    Object object_;
    std::array<std::uint32_t, kCount> at_{};
};

namespace detail {
template <FixedName K>
constexpr Key keyOf() {
    return Key(QLatin1StringView(K.text, qsizetype(K.view().size())));
}
}  // namespace detail

template <detail::FixedName K, detail::FixedName... N>
QString text(const Members<N...> &m) {
    return detail::requiredValue<QString, detail::asText>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
std::optional<QString> optText(const Members<N...> &m) {
    return detail::optionalValue<QString, detail::asText>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
std::string_view textBytes(const Members<N...> &m) {
    return detail::requiredValue<std::string_view, detail::asTextBytes>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
std::optional<std::string_view> optTextBytes(const Members<N...> &m) {
    return detail::optionalValue<std::string_view, detail::asTextBytes>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
qint64 integer(const Members<N...> &m) {
    return detail::requiredValue<qint64, detail::asInteger>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
std::optional<qint64> optInteger(const Members<N...> &m) {
    return detail::optionalValue<qint64, detail::asInteger>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
bool boolean(const Members<N...> &m) {
    return detail::requiredValue<bool, detail::asBoolean>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
std::optional<bool> optBoolean(const Members<N...> &m) {
    return detail::optionalValue<bool, detail::asBoolean>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
Money amount(const Members<N...> &m) {
    return detail::requiredValue<Money, detail::asAmount>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
std::optional<Money> optAmount(const Members<N...> &m) {
    return detail::optionalValue<Money, detail::asAmount>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
QDateTime instant(const Members<N...> &m) {
    return detail::requiredValue<QDateTime, detail::asInstant>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
std::optional<QDateTime> optInstant(const Members<N...> &m) {
    return detail::optionalValue<QDateTime, detail::asInstant>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
Object object(const Members<N...> &m) {
    return detail::requiredValue<Object, detail::asObject>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
std::optional<Object> optObject(const Members<N...> &m) {
    return detail::optionalValue<Object, detail::asObject>(m.template get<K>(), detail::keyOf<K>());
}
// A text that seldom repeats (an id): the same rules as text().
template <detail::FixedName K, detail::FixedName... N>
QString ownText(const Members<N...> &m) {
    return detail::requiredValue<QString, detail::asOwnText>(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
std::optional<QString> optOwnText(const Members<N...> &m) {
    return detail::optionalValue<QString, detail::asOwnText>(m.template get<K>(), detail::keyOf<K>());
}
// A text that is mostly one of `known`: the same rules as text().
template <detail::FixedName K, detail::FixedName... N>
QString code(const Members<N...> &m, const KnownCodes &known) {
    const Value v = m.template get<K>();
    if (v.isUndefined() || v.isNull()) detail::requiredValue<QString, detail::asText>(v, detail::keyOf<K>());
    return detail::asCode(v, detail::keyOf<K>(), known);
}
template <detail::FixedName K, detail::FixedName... N>
std::optional<QString> optCode(const Members<N...> &m, const KnownCodes &known) {
    const Value v = m.template get<K>();
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return detail::asCode(v, detail::keyOf<K>(), known);
}
template <detail::FixedName K, detail::FixedName... N>
QList<Object> objects(const Members<N...> &m) {
    return detail::objectsOf(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
Array objectArray(const Members<N...> &m) {
    return detail::objectArrayOf(m.template get<K>(), detail::keyOf<K>());
}
template <detail::FixedName K, detail::FixedName... N>
QStringList texts(const Members<N...> &m) {
    return detail::textsOf(m.template get<K>(), detail::keyOf<K>());
}

template <detail::FixedName K, detail::FixedName... N>
bool flag(const Members<N...> &m) {
    return m.template get<K>().isTrue();
}
template <detail::FixedName K, detail::FixedName... N, typename Read>
auto list(const Members<N...> &m, Read read) {
    return detail::listOf(m.template get<K>(), detail::keyOf<K>(), read);
}
template <detail::FixedName K, detail::FixedName... N, typename Read>
auto record(const Members<N...> &m, Read read) {
    return detail::recordOf(m.template get<K>(), detail::keyOf<K>(), read);
}
template <detail::FixedName K, detail::FixedName... N, typename Read>
auto optRecord(const Members<N...> &m, Read read) {
    return detail::optRecordOf(m.template get<K>(), detail::keyOf<K>(), read);
}

}  // namespace tolvu::json
