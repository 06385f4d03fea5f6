#pragma once
// Read-only JSON values over one parsed document (simdjson underneath). Copies are cheap and
// share the document, which lives as long as any value taken from it. A document is read by one
// thread at a time: parse it on a worker, read it there, hand over only what was read.
//
// QJsonObject converts implicitly (its text is parsed again), so callers that hold Qt's values
// read through the same rules.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace tolvu::json {

namespace detail {
struct Doc;
}

class Array;
class Object;

class Value {
public:
    enum class Type { Undefined, Null, Bool, Number, String, Array, Object };

    Value() = default;  // undefined: what a missing member gives

    Type type() const;
    bool isUndefined() const { return !doc_; }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isDouble() const { return type() == Type::Number; }  // any number, as QJsonValue has it
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    bool isTrue() const;  // JSON true, nothing else
    bool toBool() const { return isTrue(); }
    double toDouble() const;  // 0 for anything but a number
    // The number when it is whole and fits a qint64 (5 and 5.0 alike), else nothing.
    std::optional<qint64> exactInteger() const;
    // The text (the null text for anything but a text); short texts repeated in one document
    // share one copy.
    QString toString() const;
    // The text's UTF-8 bytes, valid while the document lives; empty for anything but a text.
    std::string_view utf8() const;
    // Whether this is the text `code` (ASCII), without making a QString.
    bool isCode(QLatin1StringView code) const;

    Object toObject() const;  // an empty object for anything but an object
    Array toArray() const;    // an empty array for anything but an array
    QJsonValue toQJsonValue() const;

private:
    friend class Object;
    friend class Array;
    friend struct detail::Doc;
    friend Value parse(QByteArray text, const QString &what);
    Value(std::shared_ptr<const detail::Doc> doc, std::size_t index) : doc_(std::move(doc)), index_(index) {}

    std::shared_ptr<const detail::Doc> doc_;
    std::size_t index_ = 0;  // where the value stands in the document's tape
};

class Object {
public:
    Object() = default;  // empty
    Object(const QJsonObject &object);  // NOLINT: implicit on purpose, see above

    // The member under `key` (the last one when a key repeats, as Qt reads it); undefined when absent.
    Value value(QLatin1StringView key) const;
    bool contains(QLatin1StringView key) const { return !value(key).isUndefined(); }
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    QJsonObject toQJsonObject() const;

    // Each member in document order: fn(std::string_view key, const Value &value).
    template <typename Fn>
    void forEach(Fn fn) const;

private:
    friend class Value;
    explicit Object(Value self) : self_(std::move(self)) {}
    // One member at a time, from `cursor` (0 to start); false at the end.
    bool next(std::size_t &cursor, std::string_view &key, Value &value) const;

    Value self_;  // undefined for the empty object
};

class Array {
public:
    Array() = default;  // empty
    Array(const QJsonArray &array);  // NOLINT: implicit, as for Object

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // The element at `i` (undefined past the end). Walks from the start: use iteration in loops.
    Value at(qsizetype i) const;
    QJsonArray toQJsonArray() const;

    class const_iterator {
    public:
        Value operator*() const;
        const_iterator &operator++();
        bool operator==(const const_iterator &other) const { return index_ == other.index_; }
        bool operator!=(const const_iterator &other) const { return index_ != other.index_; }

    private:
        friend class Array;
        const_iterator(const Array *array, std::size_t index) : array_(array), index_(index) {}
        const Array *array_;
        std::size_t index_;
    };
    const_iterator begin() const;
    const_iterator end() const;

private:
    friend class Value;
    explicit Array(Value self) : self_(std::move(self)) {}

    Value self_;  // undefined for the empty array
};

// Parses a whole text (UTF-8 JSON of any kind). A text that is not JSON (cut short, bad UTF-8,
// a number past 64 bits, nested deeper than 1024) fails as JsonReadError naming `what`. An empty
// text (an empty answer body) is undefined.
Value parse(QByteArray text, const QString &what);

template <typename Fn>
void Object::forEach(Fn fn) const {
    std::size_t cursor = 0;
    std::string_view key;
    Value value;
    while (next(cursor, key, value)) fn(key, value);
}

}  // namespace tolvu::json
