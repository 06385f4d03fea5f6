#include "till/core/json_read.h"

#include "till/core/instant.h"

#include <cmath>

namespace tolvu::json {

namespace detail {

namespace {
QString kindOf(const QJsonValue &v) {
    switch (v.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("a boolean");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::String:
            return QStringLiteral("a text");
        case QJsonValue::Array:
            return QStringLiteral("an array");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("nothing");
}

[[noreturn]] void wrongKind(Key key, const char *expected, const QJsonValue &got) {
    fail(key.toString(), QStringLiteral("expected %1, got %2").arg(QLatin1StringView(expected), kindOf(got)));
}

// 2^63 as a double: the first value past the qint64 range
constexpr double kTwoPow63 = 9223372036854775808.0;
}  // namespace

void fail(const QString &key, const QString &problem) {
    throw JsonReadError(key, problem);
}

QString elementKey(Key array, qsizetype index) {
    return QStringLiteral("%1[%2]").arg(array.toString()).arg(index);
}

void notAnObject(Key array, qsizetype index, const QJsonValue &element) {
    fail(elementKey(array, index), QStringLiteral("expected an object, got %1").arg(kindOf(element)));
}

QString asText(const QJsonValue &v, Key key) {
    if (!v.isString()) wrongKind(key, "a text", v);
    return v.toString();
}

qint64 asInteger(const QJsonValue &v, Key key) {
    if (!v.isDouble()) wrongKind(key, "an integer", v);
    // toInteger gives its default for a fraction or an out-of-range number: two defaults tell
    const qint64 value = v.toInteger(0);
    if (value != v.toInteger(1)) fail(key.toString(), QStringLiteral("expected an integer, got %1").arg(v.toDouble()));
    return value;
}

double asNumber(const QJsonValue &v, Key key) {
    if (!v.isDouble()) wrongKind(key, "a number", v);
    return v.toDouble();
}

qint64 asWholeNumber(const QJsonValue &v, Key key) {
    if (!v.isDouble()) wrongKind(key, "a number", v);
    const qint64 exact = v.toInteger(0);
    if (exact == v.toInteger(1)) return exact;  // already whole, without a trip through double
    const double cut = std::trunc(v.toDouble());
    if (!(cut >= -kTwoPow63 && cut < kTwoPow63))
        fail(key.toString(), QStringLiteral("number out of range: %1").arg(v.toDouble()));
    return qint64(cut);
}

bool asBoolean(const QJsonValue &v, Key key) {
    if (!v.isBool()) wrongKind(key, "a boolean", v);
    return v.toBool();
}

QJsonObject asObject(const QJsonValue &v, Key key) {
    if (!v.isObject()) wrongKind(key, "an object", v);
    return v.toObject();
}

QJsonArray asArray(const QJsonValue &v, Key key) {
    if (!v.isArray()) wrongKind(key, "an array", v);
    return v.toArray();
}

Money asAmount(const QJsonValue &v, Key key) {
    if (!v.isString()) wrongKind(key, "an amount text", v);
    try {
        return Money::parse(v.toString());
    } catch (const FormatError &e) {
        fail(key.toString(), e.message());
    }
}

QDateTime asInstant(const QJsonValue &v, Key key) {
    if (!v.isString()) wrongKind(key, "an instant text", v);
    const auto instant = parseInstant(v.toString());
    if (!instant) fail(key.toString(), QStringLiteral("Not an instant: ") + v.toString());
    return *instant;
}

}  // namespace detail

namespace {
// The elements of an optional array, each checked for its kind; a wrong one fails as "key[i]".
template <typename List, typename Take>
List elements(const QJsonObject &o, Key k, bool (QJsonValue::*isKind)() const, const char *expected, Take take) {
    const auto items = optArray(o, k);
    List out;
    if (!items) return out;
    out.reserve(items->size());
    for (qsizetype i = 0; i < items->size(); ++i) {
        const QJsonValue item = items->at(i);
        if (!(item.*isKind)())
            detail::fail(detail::elementKey(k, i),
                         QStringLiteral("expected %1, got %2").arg(QLatin1StringView(expected), detail::kindOf(item)));
        out.append(take(item));
    }
    return out;
}
}  // namespace

QList<QJsonObject> objects(const QJsonObject &o, Key k) {
    return elements<QList<QJsonObject>>(o, k, &QJsonValue::isObject, "an object",
                                        [](const QJsonValue &v) { return v.toObject(); });
}

QStringList texts(const QJsonObject &o, Key k) {
    return elements<QStringList>(o, k, &QJsonValue::isString, "a text",
                                 [](const QJsonValue &v) { return v.toString(); });
}

}  // namespace tolvu::json
