/*
 * Turns single JSON values into texts, numbers, amounts, instants and lists, or throws a
 * JsonReadError naming the key. The header's templates look a member up, settle the absent and
 * null cases, and then hand the value to one of the converters here, which checks the JSON type
 * before it reads. Amounts, instants and known codes are first tried straight from the value's
 * UTF-8 bytes, and what that attempt does not recognise goes on to a slower read of the whole
 * text. Array readers check the elements in order and stop at the first wrong one, so no partial
 * list reaches the caller.
 */
#include "till/core/json_read.h"

#include "till/core/instant.h"

#include <cmath>
#include <cstring>

namespace tolvu::json {

namespace detail {

namespace {
QString kindOf(const Value &v) {
    switch (v.type()) {
        case Value::Type::Null:
            return QStringLiteral("null");
        case Value::Type::Bool:
            return QStringLiteral("a boolean");
        case Value::Type::Number:
            return QStringLiteral("a number");
        case Value::Type::String:
            return QStringLiteral("a text");
        case Value::Type::Array:
            return QStringLiteral("an array");
        case Value::Type::Object:
            return QStringLiteral("an object");
        case Value::Type::Undefined:
            break;
    }
    return QStringLiteral("nothing");
}

// Because this never returns, a converter can test the type in one line and then read the value
// without an else branch. A number under a text key reads "expected a text, got a number".
[[noreturn]] void wrongKind(Key key, const char *expected, const Value &got) {
    fail(key.toString(), QStringLiteral("expected %1, got %2").arg(QLatin1StringView(expected), kindOf(got)));
}

// 2^63 as a double: the first value past the qint64 range
constexpr double kTwoPow63 = 9223372036854775808.0;

// The server's plain amount ("-1234.5", "0.05") straight from its bytes; nothing for any other
// text, which Money::parse then reads (or refuses) as ever.
std::optional<Money> plainAmount(std::string_view t) {
    constexpr std::size_t kWholeDigitsMax = 16;  // far inside the 64-bit range of tiyn
    std::size_t i = 0;
    // The sign is kept apart from the digits, as "-0.05" has a whole part of 0 that could not
    // carry it.
    const bool negative = !t.empty() && t[0] == '-';
    if (negative) ++i;
    const auto digit = [&](std::size_t at) { return at < t.size() && t[at] >= '0' && t[at] <= '9'; };
    const std::size_t wholeStart = i;
    qint64 tiyn = 0;
    for (; digit(i); ++i) {
        // Leading zeros count too. Sixteen nines times 100 stay just under 10^18, while a qint64
        // holds about 9.22 * 10^18, so the steps below cannot overflow.
        if (i - wholeStart == kWholeDigitsMax) return std::nullopt;  // before it could overflow
        tiyn = tiyn * 10 + (t[i] - '0');
    }
    if (i == wholeStart) return std::nullopt;
    tiyn *= 100;
    if (i < t.size()) {
        // A point needs a digit after it, so "5." is left to the full parser.
        if (t[i] != '.' || !digit(i + 1)) return std::nullopt;
        tiyn += (t[i + 1] - '0') * 10;
        i += 2;
        // The second decimal is optional: "0.05" adds 0 and then 5. A third one, as in "1.234", is
        // still unread at the next check and gives nothing.
        if (digit(i)) tiyn += t[i++] - '0';
        if (i != t.size()) return std::nullopt;
    }
    return Money(negative ? -tiyn : tiyn);
}
}  // namespace

void fail(const QString &key, const QString &problem) { throw JsonReadError(key, problem); }

QString elementKey(Key array, qsizetype index) { return QStringLiteral("%1[%2]").arg(array.toString()).arg(index); }

void notAnObject(Key array, qsizetype index, const Value &element) {
    fail(elementKey(array, index), QStringLiteral("expected an object, got %1").arg(kindOf(element)));
}

QString asText(const Value &v, Key key) {
    if (!v.isString()) wrongKind(key, "a text", v);
    return v.toString();
}

QString asOwnText(const Value &v, Key key) {
    if (!v.isString()) wrongKind(key, "a text", v);
    const std::string_view bytes = v.utf8();
    if (bytes.empty()) return QLatin1StringView("");  // an empty text, not a null one
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// A code missing from the table is not an error; it is returned as an ordinary text, so new codes
// still get through.
QString asCode(const Value &v, Key key, const KnownCodes &known) {
    if (!v.isString()) wrongKind(key, "a text", v);
    if (const QString *code = known.find(v.utf8())) return *code;
    return v.toString();
}

std::string_view asTextBytes(const Value &v, Key key) {
    if (!v.isString()) wrongKind(key, "a text", v);
    return v.utf8();
}

// A value of another type is reported by its kind, while a number with no exact integer is
// reported by its value.
qint64 asInteger(const Value &v, Key key) {
    if (!v.isDouble()) wrongKind(key, "an integer", v);
    const std::optional<qint64> value = v.exactInteger();
    if (!value) fail(key.toString(), QStringLiteral("expected an integer, got %1").arg(v.toDouble()));
    return *value;
}

double asNumber(const Value &v, Key key) {
    if (!v.isDouble()) wrongKind(key, "a number", v);
    return v.toDouble();
}

qint64 asWholeNumber(const Value &v, Key key) {
    if (!v.isDouble()) wrongKind(key, "a number", v);
    if (const std::optional<qint64> exact = v.exactInteger()) return *exact;  // no trip through double
    const double cut = std::trunc(v.toDouble());
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // lower bound is included because -2^63 fits a qint64; the upper is not, because 2^63 does
    // not, and casting it would be undefined.
    if (!(cut >= -kTwoPow63 && cut < kTwoPow63))
        fail(key.toString(), QStringLiteral("number out of range: %1").arg(v.toDouble()));
    return qint64(cut);
}

bool asBoolean(const Value &v, Key key) {
    if (!v.isBool()) wrongKind(key, "a boolean", v);
    return v.toBool();
}

Object asObject(const Value &v, Key key) {
    if (!v.isObject()) wrongKind(key, "an object", v);
    return v.toObject();
}

Array asArray(const Value &v, Key key) {
    if (!v.isArray()) wrongKind(key, "an array", v);
    return v.toArray();
}

// Both ways of reading meet at the limit check, so an amount taken by the quick path is held to
// the same range as one from Money::parse.
Money asAmount(const Value &v, Key key) {
    if (!v.isString()) wrongKind(key, "an amount text", v);
    Money read;
    if (const std::optional<Money> plain = plainAmount(v.utf8())) {
        read = *plain;
    } else {
        try {
            read = Money::parse(v.toString());
        } catch (const FormatError &e) {
            // Rethrown under the key, so callers have one exception type to handle for a badly
            // written amount.
            fail(key.toString(), e.message());
        }
    }
    // refused here rather than when a sum of it overflows inside a repaint
    if (!read.withinReadLimit()) fail(key.toString(), QStringLiteral("Amount out of range: ") + v.toString());
    return read;
}

QDateTime asInstant(const Value &v, Key key) {
    if (!v.isString()) wrongKind(key, "an instant text", v);
    // Bytes that give no instant here are not refused yet; only the second parser's failure is
    // final.
    if (auto instant = parseInstantUtf8(v.utf8())) return *std::move(instant);
    const auto instant = parseInstantUtc(v.toString());
    if (!instant) fail(key.toString(), QStringLiteral("Not an instant: ") + v.toString());
    return *instant;
}

}  // namespace detail

// Codes are grouped by byte length, so a lookup compares only those of equal size. One longer than
// kLongest is left out, and reading it falls back to an ordinary text.
KnownCodes::KnownCodes(std::initializer_list<QString> codes) {
    for (const QString &code : codes) {
        const QByteArray bytes = code.toLatin1();
        if (std::size_t(bytes.size()) <= kLongest) byLength_[bytes.size()].append({bytes, code});
    }
}

// The pointer leads into this table, so it is good only while the table lives; asCode copies the
// text at once.
const QString *KnownCodes::find(std::string_view bytes) const {
    // Must come before the lookup, as the length is used as the array index.
    if (bytes.size() > kLongest) return nullptr;
    for (const Code &code : byLength_[bytes.size()]) {
        if (std::memcmp(code.bytes.constData(), bytes.data(), bytes.size()) == 0) return &code.text;
    }
    return nullptr;
}

namespace {
// The elements of an optional array, each checked for its kind; a wrong one fails as "key[i]".
template <typename List, typename Take>
List elements(const Value &v, Key k, bool (Value::*isKind)() const, const char *expected, Take take) {
    const auto items = detail::optionalValue<Array, detail::asArray>(v, k);
    List out;
    if (!items) return out;
    out.reserve(items->size());
    qsizetype i = 0;
    for (const Value &item : *items) {
        if (!(item.*isKind)())
            detail::fail(detail::elementKey(k, i),
                         QStringLiteral("expected %1, got %2").arg(QLatin1StringView(expected), detail::kindOf(item)));
        out.append(take(item));
        ++i;
    }
    return out;
}
}  // namespace

QList<Object> detail::objectsOf(const Value &v, Key k) {
    return elements<QList<Object>>(v, k, &Value::isObject, "an object", [](const Value &e) { return e.toObject(); });
}

// Walks the whole array before returning it, so a caller can take each element as an object
// without testing it again.
Array detail::objectArrayOf(const Value &v, Key k) {
    const auto items = detail::optionalValue<Array, detail::asArray>(v, k);
    if (!items) return {};
    qsizetype i = 0;
    for (const Value &item : *items) {
        if (!item.isObject()) notAnObject(k, i, item);
        ++i;
    }
    return *items;
}

QStringList detail::textsOf(const Value &v, Key k) {
    return elements<QStringList>(v, k, &Value::isString, "a text", [](const Value &e) { return e.toString(); });
}

QList<Object> objects(const Object &o, Key k) { return detail::objectsOf(o.value(k.name()), k); }

QList<QJsonObject> qtObjects(const Object &o, Key k) {
    return elements<QList<QJsonObject>>(o.value(k.name()), k, &Value::isObject, "an object",
                                        [](const Value &v) { return v.toObject().toQJsonObject(); });
}

QStringList texts(const Object &o, Key k) { return detail::textsOf(o.value(k.name()), k); }

}  // namespace tolvu::json
