#pragma once
// Read-only JSON values over one parsed document (simdjson underneath). Copies are cheap and
// share the document, which lives as long as any value taken from it. A document is read by one
// thread at a time: parse it on a worker, read it there, hand over only what was read; other
// threads that help read it each take a handle of their own (onThisThread). (Its count of values
// is a plain integer for that reason: a big read copies values millions of times.)
//
// QJsonObject converts implicitly (its text is parsed again), so callers that hold Qt's values
// read through the same rules.

#include "till/core/json_tape.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace tolvu::json {

namespace detail {
void drop(const DocBase *doc);
// How many parsers and dropped documents the process keeps for the next text (a few, however many
// threads have read).
struct KeptSpares {
    int parsers = 0;
    int documents = 0;
    // What every kept buffer can hold, together, the buffers of texts parsed in pieces included.
    std::size_t bytes = 0;
};
KeptSpares keptSpares();

// The first eight bytes of a member name (zeros past its end), put together in a register: a
// copy of a few bytes into a word stalls the load that follows it.
constexpr std::uint64_t nameHead(std::string_view name) {
    std::uint64_t head = 0;
    const std::size_t n = name.size() < 8 ? name.size() : 8;
    for (std::size_t i = 0; i < n; ++i) head |= std::uint64_t(static_cast<unsigned char>(name[i])) << (8 * i);
    return head;
}
// One bit of 64 for a name, so that most names an object lacks are told at once.
constexpr std::uint64_t nameBit(std::uint64_t head, std::size_t length) {
    return std::uint64_t(1) << (((head + length) * 0x9E3779B97F4A7C15ull) >> 58);
}

// A hash of a whole name, for the index of a big object: its head, its length and the bytes past
// the head.
constexpr std::uint64_t nameHash(std::uint64_t head, std::string_view name) {
    std::uint64_t h = (head ^ (std::uint64_t(name.size()) << 59)) * 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 8; i < name.size(); ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 0x100000001B3ull;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

// A member name with its head and its bit, worked out once (when written as a literal, while
// compiling).
struct Name {
    std::string_view text;
    std::uint64_t head;
    std::uint64_t bit;
    constexpr explicit Name(std::string_view name)
        : text(name), head(nameHead(name)), bit(nameBit(head, name.size())) {}
};

// An object's members, each name once (a repeated name keeps its first place and its last
// value), as Fields gathers them in one pass.
struct Member {
    std::uint64_t head;
    std::uint32_t length;
    std::uint32_t value;  // the value's index on the tape; its name stands just before it
};
struct MemberTable {
    const Member *members = nullptr;
    std::uint32_t count = 0;
    mutable std::uint32_t hint = 0;  // where the last one was found: readers go in the sender's order
    std::uint64_t bits = 0;
    // Past some dozens of names every bit is set and a walk would look at every member: a big
    // object also has an index by nameHash, open addressing, each slot a member's number + 1.
    const std::uint32_t *index = nullptr;
    std::uint32_t indexMask = 0;

    static bool sameName(const DocBase &doc, const Member &m, std::uint64_t head, std::string_view name) {
        const auto length = std::uint32_t(name.size());
        if (m.head != head || m.length != length) return false;
        return length <= 8 || std::memcmp(doc.string(m.value - 1).data() + 8, name.data() + 8, length - 8) == 0;
    }

    // The tape index of the value under `name`, or 0.
    std::size_t find(const DocBase &doc, const Name &key) const {
        if (!(bits & key.bit)) return 0;
        if (index) {
            for (std::uint32_t s = std::uint32_t(nameHash(key.head, key.text)) & indexMask;; s = (s + 1) & indexMask) {
                if (index[s] == 0) return 0;
                const Member &m = members[index[s] - 1];
                if (sameName(doc, m, key.head, key.text)) return m.value;
            }
        }
        std::uint32_t i = hint;
        for (std::uint32_t k = 0; k < count; ++k, ++i) {
            if (i == count) i = 0;
            const Member &m = members[i];
            if (!sameName(doc, m, key.head, key.text)) continue;
            hint = i + 1;
            return m.value;
        }
        return 0;
    }
};
}  // namespace detail

class Array;
class Object;
namespace detail {
struct Picker;
}

class Value {
public:
    enum class Type { Undefined, Null, Bool, Number, String, Array, Object };

    Value() = default;  // undefined: what a missing member gives
    Value(const Value &other) : doc_(other.doc_), index_(other.index_) { hold(); }
    Value(Value &&other) noexcept : doc_(other.doc_), index_(other.index_) { other.doc_ = nullptr; }
    Value &operator=(const Value &other) {
        other.hold();
        release();
        doc_ = other.doc_;
        index_ = other.index_;
        return *this;
    }
    Value &operator=(Value &&other) noexcept {
        if (this != &other) {
            release();
            doc_ = other.doc_;
            index_ = other.index_;
            other.doc_ = nullptr;
        }
        return *this;
    }
    ~Value() { release(); }

    Type type() const {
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
    bool isUndefined() const { return !doc_; }
    // (each told by its kind on the tape, without type()'s switch: readers ask millions of times)
    bool isNull() const { return kindIs('n'); }
    bool isBool() const { return kindIs('t') || kindIs('f'); }
    bool isDouble() const {  // any number, as QJsonValue has it
        return kindIs('l') || kindIs('u') || kindIs('d');
    }
    bool isString() const { return kindIs('"'); }
    bool isArray() const { return kindIs('['); }
    bool isObject() const { return kindIs('{'); }

    bool isTrue() const { return doc_ && doc_->kind(index_) == 't'; }  // JSON true, nothing else
    bool toBool() const { return isTrue(); }
    double toDouble() const;  // 0 for anything but a number
    // The number when it is whole and fits a qint64 (5 and 5.0 alike), else nothing.
    std::optional<qint64> exactInteger() const;
    // The text (the null text for anything but a text); short texts repeated in one document
    // share one copy.
    QString toString() const;
    // The text's UTF-8 bytes, valid while the document lives; empty for anything but a text.
    std::string_view utf8() const { return isString() ? doc_->string(index_) : std::string_view(); }
    // Whether this is the text `code` (ASCII), without making a QString.
    bool isCode(QLatin1StringView code) const;

    Object toObject() const;  // an empty object for anything but an object
    Array toArray() const;    // an empty array for anything but an array
    QJsonValue toQJsonValue() const;

private:
    friend class Object;
    friend class Array;
    friend class Fields;
    friend struct detail::Picker;
    friend struct detail::Doc;
    friend Value parse(QByteArray text, const QString &what);
    friend bool sameContent(const Value &a, const Value &b);
    friend std::size_t contentHash(const Value &v);
    friend QList<Object> onThisThread(std::span<const Object> objects);
    friend std::size_t documentSize(const Object &o);
    // Another value of the document `doc` (held already by a value).
    Value(const detail::DocBase *doc, std::size_t index) : doc_(doc), index_(index) { hold(); }
    const detail::Doc &doc() const;
    bool kindIs(char kind) const { return doc_ && doc_->kind(index_) == kind; }
    void hold() const {
        if (doc_) ++doc_->values;
    }
    void release() {
        if (doc_ && --doc_->values == 0) detail::drop(doc_);
        doc_ = nullptr;
    }

    const detail::DocBase *doc_ = nullptr;
    std::size_t index_ = 0;  // where the value stands in the document's tape
};

class Object {
public:
    Object() = default;                 // empty
    Object(const QJsonObject &object);  // NOLINT: implicit on purpose, see above
    // A copy looks its members up afresh: the table belongs to the Fields that made it.
    Object(const Object &other) : self_(other.self_) {}
    Object(Object &&other) noexcept : self_(std::move(other.self_)) {}
    Object &operator=(const Object &other) {
        self_ = other.self_;
        table_ = nullptr;
        return *this;
    }
    Object &operator=(Object &&other) noexcept {
        self_ = std::move(other.self_);
        table_ = nullptr;
        return *this;
    }

    // The member under `key` (the last one when a key repeats, as Qt reads it); undefined when absent.
    Value value(QLatin1StringView key) const { return value(detail::Name({key.data(), std::size_t(key.size())})); }
    Value value(const detail::Name &key) const {
        if (self_.isUndefined()) return {};
        const detail::DocBase &doc = *self_.doc_;
        if (table_) {
            const std::size_t at = table_->find(doc, key);
            return at ? Value(self_.doc_, at) : Value();
        }
        const std::string_view name = key.text;
        std::size_t found = 0;
        for (std::size_t at = self_.index_ + 1; doc.kind(at) != '}'; at = doc.after(at + 1)) {
            if (doc.textIs(at, name)) found = at + 1;  // a later repeat wins
        }
        if (!found) return {};
        return Value(self_.doc_, found);
    }
    bool contains(QLatin1StringView key) const { return !value(key).isUndefined(); }
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    QJsonObject toQJsonObject() const;

    // Each member in document order: fn(std::string_view key, const Value &value).
    template <typename Fn>
    void forEach(Fn fn) const;

private:
    friend class Value;
    friend class Fields;
    friend struct detail::Picker;
    friend QList<Object> onThisThread(std::span<const Object> objects);
    friend std::size_t documentSize(const Object &o);
    explicit Object(Value self) : self_(std::move(self)) {}
    // One member at a time, from `cursor` (0 to start); false at the end.
    bool next(std::size_t &cursor, std::string_view &key, Value &value) const;

    Value self_;                                  // undefined for the empty object
    const detail::MemberTable *table_ = nullptr;  // set only in a Fields' own object
};

// An object whose members were gathered in one pass, for a reader that looks up many of them:
// each lookup then costs a few integer compares instead of a walk over the whole object. It is
// the object (json::text(fields, "id") reads it as any other) for as long as it lives. Fields of
// another Fields' object share its table.
class Fields {
public:
    explicit Fields(const Object &object);
    Fields(const Fields &) = delete;
    Fields &operator=(const Fields &) = delete;

    operator const Object &() const { return object_; }  // NOLINT: implicit, to read it as an object
    const Object &object() const { return object_; }
    Value value(QLatin1StringView key) const { return object_.value(key); }
    Value value(const detail::Name &key) const { return object_.value(key); }
    // How many names the object holds (a repeated one once).
    qsizetype size() const { return object_.table_ ? qsizetype(object_.table_->count) : 0; }

private:
    static constexpr std::size_t kInline = 48;   // members held without an allocation
    static constexpr std::size_t kIndexed = 64;  // more members than the filter's bits tell apart
    Object object_;
    detail::MemberTable table_;
    detail::Member inline_[kInline];
    std::unique_ptr<detail::Member[]> more_;
    std::unique_ptr<std::uint32_t[]> index_;
};

namespace detail {
// A slot of a fixed set of member names, placed by pickHash of its head and length (open
// addressing); `index` is the name's place in the set, kFreeSlot where no name stands.
struct PickSlot {
    std::uint64_t head = 0;
    std::uint64_t second = 0;  // the name's bytes 8 to 16, as its head has them
    std::uint32_t length = 0;
    std::uint32_t index = 0;
    std::string_view name;
};
inline constexpr std::uint32_t kFreeSlot = ~std::uint32_t(0);
constexpr std::size_t pickHash(std::uint64_t head, std::size_t length) {
    return std::size_t(((head + length) * 0x9E3779B97F4A7C15ull) >> 40);
}

// One walk over an object's members, for readers that know the names they read.
struct Picker {
    // The tape index of each named member's value into at[its place] (0 where absent); a repeated
    // name gives its last value, as a lookup does. `slots` holds a power of two of slots.
    static void walk(const Object &o, std::span<const PickSlot> slots, std::uint32_t *at) {
        if (o.self_.isUndefined()) return;
        const DocBase &doc = *o.self_.doc_;
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = o.self_.index_ + 1; doc.kind(i) != '}'; i = doc.after(i + 1)) {
            std::uint32_t length;
            // the names ahead asked for early: a record's texts follow each other in the string
            // buffer, and each name read waits on the one before (an address, never read here)
            __builtin_prefetch(reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(doc.strings) +
                                                              (doc.tape[i] & DocBase::kPayload) + 256));
            const std::uint64_t head = doc.head(i, length);
            for (std::size_t s = pickHash(head, length) & mask;; s = (s + 1) & mask) {
                const PickSlot &slot = slots[s];
                if (slot.index == kFreeSlot) break;
                if (slot.head != head || slot.length != length) continue;
                if (length > 8 && !sameTail(doc.string(i).data(), slot)) continue;
                at[slot.index] = std::uint32_t(i + 1);
                break;
            }
        }
    }
    static Value value(const Object &o, std::uint32_t at) { return at ? Value(o.self_.doc_, at) : Value(); }

private:
    // Whether a name longer than eight bytes (in the string buffer, which can be read 16 bytes
    // from a text's start) ends as the slot's does.
    static bool sameTail(const char *name, const PickSlot &slot) {
        std::uint64_t word;
        std::memcpy(&word, name + 8, sizeof word);
        if (slot.length < 16) word &= (std::uint64_t(1) << (8 * (slot.length - 8))) - 1;
        if (word != slot.second) return false;
        return slot.length <= 16 || std::memcmp(name + 16, slot.name.data() + 16, slot.length - 16) == 0;
    }
};
}  // namespace detail

class Array {
public:
    Array() = default;               // empty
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

// Whether two values of one document are written alike: the same kinds, member names, numbers
// and texts, in the same order (so a reader gives the same record for both). Undefined is alike
// only to undefined.
bool sameContent(const Value &a, const Value &b);
// A hash of how the value is written: values written alike hash alike.
std::size_t contentHash(const Value &v);

// The same objects (of one document), to be read on this thread while other threads read that
// document: the copies share a handle of this thread's own, which counts their values and keeps
// their texts apart from the other readers' (the objects given are only looked at, never copied).
// The document must be held meanwhile by a value on the thread that handed the objects over, and
// the copies read on this thread only.
QList<Object> onThisThread(std::span<const Object> objects);
// How many bytes of text the object's document was parsed from (0 for the empty object).
std::size_t documentSize(const Object &o);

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
