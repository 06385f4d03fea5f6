#include "till/core/json_value.h"

#include "till/core/exceptions.h"

#include <QJsonDocument>

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace tolvu::json {

// The parsed document, walked on simdjson's tape (its documented layout: one 64-bit word per
// value, the kind in the top byte; numbers take a second word; an object or array start holds the
// index just past its end; a text holds its offset in the string buffer, where a 32-bit length
// and the bytes stand).
struct detail::Doc {
    simdjson::dom::document document;
    // Short texts already made, by their bytes: codes, names and statuses repeat all over a menu.
    mutable std::unordered_map<std::string_view, QString> texts;

    std::uint64_t word(std::size_t i) const { return document.tape[i]; }
    char kind(std::size_t i) const { return char(word(i) >> 56); }
    std::uint64_t payload(std::size_t i) const { return word(i) & simdjson::internal::JSON_VALUE_MASK; }
    // The index just past the value at i.
    std::size_t after(std::size_t i) const {
        switch (kind(i)) {
            case '{':
            case '[':
                return std::uint32_t(word(i));
            case 'l':
            case 'u':
            case 'd':
                return i + 2;
            default:
                return i + 1;
        }
    }
    std::string_view string(std::size_t i) const {
        const auto *at = document.string_buf.get() + payload(i);
        std::uint32_t length;
        std::memcpy(&length, at, sizeof length);
        return {reinterpret_cast<const char *>(at + sizeof length), length};
    }
    template <typename T>
    T number(std::size_t i) const {
        T out;
        std::memcpy(&out, &document.tape[i + 1], sizeof out);
        return out;
    }
    // How many elements (members) a container holds; the count on the tape saturates.
    std::size_t count(std::size_t i) const {
        const std::size_t counted = (word(i) >> 32) & simdjson::internal::JSON_COUNT_MASK;
        if (counted < simdjson::internal::JSON_COUNT_MASK) return counted;
        std::size_t n = 0;
        const std::size_t end = after(i) - 1;
        for (std::size_t at = i + 1; at < end; at = after(at)) ++n;
        return kind(i) == '{' ? n / 2 : n;
    }
};

using detail::Doc;

namespace {

constexpr std::size_t kSharedTextMax = 32;  // longer texts (descriptions) rarely repeat
constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr std::size_t kReusedParserMax = 1 << 20;  // a big menu's parser buffers are not kept

QString fromUtf8(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

// The text to parse, with the zeroed slack simdjson reads past the end.
QByteArray padded(QByteArray text) {
    const qsizetype size = text.size();
    text.reserve(size + qsizetype(simdjson::SIMDJSON_PADDING));
    text.append(QByteArray(qsizetype(simdjson::SIMDJSON_PADDING), '\0'));
    text.truncate(size);  // keeps the capacity, and the zeros behind the end
    return text;
}

std::shared_ptr<const Doc> parseDoc(QByteArray text, const QString &what) {
    text = padded(std::move(text));
    auto doc = std::make_shared<Doc>();
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.constData());
    const auto size = std::size_t(text.size());
    simdjson::error_code error;
    if (size <= kReusedParserMax) {
        thread_local simdjson::dom::parser parser;
        error = parser.parse_into_document(doc->document, bytes, size, false).error();
    } else {
        simdjson::dom::parser parser;
        error = parser.parse_into_document(doc->document, bytes, size, false).error();
    }
    if (error)
        throw JsonReadError(what, QStringLiteral("is not JSON: ") + QString::fromLatin1(simdjson::error_message(error)));
    return doc;
}

}  // namespace

// ---- Value ----

Value::Type Value::type() const {
    if (!doc_) return Type::Undefined;
    switch (doc_->kind(index_)) {
        case 'n':
            return Type::Null;
        case 't':
        case 'f':
            return Type::Bool;
        case 'l':
        case 'u':
        case 'd':
            return Type::Number;
        case '"':
            return Type::String;
        case '[':
            return Type::Array;
        case '{':
            return Type::Object;
        default:
            return Type::Undefined;
    }
}

bool Value::isTrue() const { return doc_ && doc_->kind(index_) == 't'; }

double Value::toDouble() const {
    if (!doc_) return 0;
    switch (doc_->kind(index_)) {
        case 'l':
            return double(doc_->number<std::int64_t>(index_));
        case 'u':
            return double(doc_->number<std::uint64_t>(index_));
        case 'd':
            return doc_->number<double>(index_);
        default:
            return 0;
    }
}

std::optional<qint64> Value::exactInteger() const {
    if (!doc_) return std::nullopt;
    switch (doc_->kind(index_)) {
        case 'l':
            return doc_->number<std::int64_t>(index_);
        case 'd': {
            // whole and inside the qint64 range, as QJsonValue::toInteger takes a double
            const double d = doc_->number<double>(index_);
            if (!(d >= -kTwoPow63 && d < kTwoPow63) || std::trunc(d) != d) return std::nullopt;
            return qint64(d);
        }
        default:
            return std::nullopt;  // 'u' only holds numbers past the qint64 range
    }
}

std::string_view Value::utf8() const {
    if (!doc_ || doc_->kind(index_) != '"') return {};
    return doc_->string(index_);
}

QString Value::toString() const {
    if (!doc_ || doc_->kind(index_) != '"') return QString();
    const std::string_view bytes = doc_->string(index_);
    if (bytes.empty()) return QLatin1StringView("");  // an empty text, not a null one
    if (bytes.size() > kSharedTextMax) return fromUtf8(bytes);
    auto [at, made] = doc_->texts.try_emplace(bytes);
    if (made) at->second = fromUtf8(bytes);
    return at->second;
}

bool Value::isCode(QLatin1StringView code) const {
    return utf8() == std::string_view(code.data(), std::size_t(code.size())) && isString();
}

Object Value::toObject() const { return isObject() ? Object(*this) : Object(); }

Array Value::toArray() const { return isArray() ? Array(*this) : Array(); }

QJsonValue Value::toQJsonValue() const {
    if (!doc_) return QJsonValue(QJsonValue::Undefined);
    switch (doc_->kind(index_)) {
        case 'n':
            return QJsonValue(QJsonValue::Null);
        case 't':
            return QJsonValue(true);
        case 'f':
            return QJsonValue(false);
        case 'l':
            return QJsonValue(qint64(doc_->number<std::int64_t>(index_)));
        case 'u':
        case 'd':
            return QJsonValue(toDouble());
        case '"':
            return QJsonValue(toString());
        case '[':
            return QJsonValue(Array(*this).toQJsonArray());
        case '{':
            return QJsonValue(Object(*this).toQJsonObject());
        default:
            return QJsonValue(QJsonValue::Undefined);
    }
}

Value parse(QByteArray text, const QString &what) {
    if (text.isEmpty()) return {};  // an empty answer body
    std::shared_ptr<const Doc> doc = parseDoc(std::move(text), what);
    return Value(std::move(doc), 1);  // the root stands after the tape's opening word
}

// ---- Object ----

Object::Object(const QJsonObject &object) : self_(parse(QJsonDocument(object).toJson(QJsonDocument::Compact), {})) {}

bool Object::next(std::size_t &cursor, std::string_view &key, Value &value) const {
    if (self_.isUndefined()) return false;
    const Doc &doc = *self_.doc_;
    if (cursor == 0) cursor = self_.index_ + 1;
    if (doc.kind(cursor) == '}') return false;
    key = doc.string(cursor);
    value = Value(self_.doc_, cursor + 1);
    cursor = doc.after(cursor + 1);
    return true;
}

Value Object::value(QLatin1StringView name) const {
    if (self_.isUndefined()) return {};
    const Doc &doc = *self_.doc_;
    const std::string_view key(name.data(), std::size_t(name.size()));
    std::size_t found = 0;
    for (std::size_t at = self_.index_ + 1; doc.kind(at) != '}'; at = doc.after(at + 1)) {
        if (doc.string(at) == key) found = at + 1;  // a later repeat wins
    }
    if (!found) return {};
    return Value(self_.doc_, found);
}

qsizetype Object::size() const {
    // a repeated key counts once, as in Qt
    std::vector<std::string_view> keys;
    forEach([&](std::string_view key, const Value &) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    });
    return qsizetype(keys.size());
}

QJsonObject Object::toQJsonObject() const {
    QJsonObject out;
    forEach([&](std::string_view key, const Value &value) { out.insert(fromUtf8(key), value.toQJsonValue()); });
    return out;
}

// ---- Array ----

Array::Array(const QJsonArray &array) : self_(parse(QJsonDocument(array).toJson(QJsonDocument::Compact), {})) {}

qsizetype Array::size() const { return self_.isUndefined() ? 0 : qsizetype(self_.doc_->count(self_.index_)); }

Value Array::at(qsizetype i) const {
    for (const Value &v : *this) {
        if (i-- == 0) return v;
    }
    return {};
}

QJsonArray Array::toQJsonArray() const {
    QJsonArray out;
    for (const Value &v : *this) out.append(v.toQJsonValue());
    return out;
}

Array::const_iterator Array::begin() const {
    if (self_.isUndefined()) return const_iterator(this, 0);
    return const_iterator(this, self_.index_ + 1);
}

Array::const_iterator Array::end() const {
    if (self_.isUndefined()) return const_iterator(this, 0);
    return const_iterator(this, self_.doc_->after(self_.index_) - 1);  // the closing ']'
}

Value Array::const_iterator::operator*() const { return Value(array_->self_.doc_, index_); }

Array::const_iterator &Array::const_iterator::operator++() {
    index_ = array_->self_.doc_->after(index_);
    return *this;
}

}  // namespace tolvu::json
