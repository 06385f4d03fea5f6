#include "till/core/json_value.h"

#include "till/core/exceptions.h"
#include "till/core/json_doc.h"
#include "till/core/slices.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QJsonDocument>
#include <QTimer>

#include <simdjson.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace tolvu::json {

namespace {
QString fromUtf8(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }
}  // namespace

namespace {
// 32 bits of hash for a short text of the string buffer, eight bytes at a time (the standard hash goes a
// byte at a time and shows in a menu's read).
std::uint64_t shortHash(std::string_view bytes) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    // a whole word and a mask: a copy of a few bytes would stall the load that reads them back
    // (the bytes stand in the string buffer, which can be read past their end)
    std::uint64_t tail = 0;
    if (const std::size_t left = bytes.size() - i) {
        std::memcpy(&tail, bytes.data() + i, 8);
        if (left < 8) tail &= (std::uint64_t(1) << (8 * left)) - 1;
    }
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return (h ^ (h >> 29)) >> 32;
}
}  // namespace

namespace {
// Whether the first n (at most 16) bytes of a and b agree, a word at a time; both can be read for
// 16 bytes (a slot's head; a text in the string buffer, which has room behind its end).
bool sameShort(const char *a, const char *b, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        std::uint64_t differ = x ^ y;
        if (n - i < 8) differ &= (std::uint64_t(1) << (8 * (n - i))) - 1;
        if (differ) return false;
    }
    return true;
}
}  // namespace

QString detail::Doc::shared(std::string_view bytes) const {
    if (!made) {
        // a slot for every half kilobyte of text, between 64 and 2048 of them
        const std::size_t slots = std::clamp<std::size_t>(std::bit_ceil(textSize / 512 + 1), 64, 2048);
        made = std::make_unique<Made[]>(slots);
        madeHash = std::make_unique<std::uint32_t[]>(slots);
        seen = std::make_unique<std::uint32_t[]>(4 * slots);
        madeMask = slots - 1;
    }
    const auto hash = std::uint32_t(shortHash(bytes));
    const std::size_t slot = hash & madeMask;
    const std::size_t length = bytes.size();
    if (madeHash[slot] == hash) {
        Made &m = made[slot];
        if (m.length == length && sameShort(m.head, bytes.data(), std::min(length, kHead)) &&
            (length <= kHead || std::memcmp(m.bytes + kHead, bytes.data() + kHead, length - kHead) == 0)) {
            ++m.asked;
            return m.text;
        }
    }
    std::uint32_t &met = seen[hash & (4 * madeMask + 3)];
    if (met != hash) {
        met = hash;
        return fromUtf8(bytes);
    }
    Made &m = made[slot];
    if (m.asked > 0) {
        // a text in use keeps its slot, a little less firmly each time
        m.asked /= 2;
        return fromUtf8(bytes);
    }
    m.text = fromUtf8(bytes);
    m.length = std::uint32_t(length);
    madeHash[slot] = hash;
    m.bytes = bytes.data();
    std::memcpy(m.head, bytes.data(), std::min(length, kHead));
    return m.text;
}

using detail::Doc;

namespace {

constexpr double kTwoPow63 = 9223372036854775808.0;
// A parser's buffers and a dropped document's are kept for the next text up to this size (a menu of
// some thousand dishes): allocating and touching them afresh costs a tenth of such a read.
constexpr std::size_t kReusedParserMax = std::size_t(32) << 20;
// A text past this size (a menu of thousands of dishes) comes seldom: its buffers are kept for the
// reads that follow it soon, then let go, as kept for good they would stay resident, several times
// the text's size, for the whole session.
constexpr std::size_t kLongKeptFrom = std::size_t(4) << 20;
constexpr int kLetGoAfterMs = 3000;

// The text to parse, with the slack simdjson reads past the end (allocated; what it holds does
// not matter): most texts have it already, and are not copied.
QByteArray padded(QByteArray text) {
    const qsizetype size = text.size();
    if (text.capacity() - size >= qsizetype(simdjson::SIMDJSON_PADDING)) return text;
    text.reserve(size + qsizetype(simdjson::SIMDJSON_PADDING));
    text.append(QByteArray(qsizetype(simdjson::SIMDJSON_PADDING), '\0'));
    text.truncate(size);  // keeps the capacity, and the zeros behind the end
    return text;
}

// Parsers and dropped documents kept for the next text, whichever thread reads it: a big text's
// pages are otherwise faulted in afresh and handed back at every read. Only a few are kept for
// the whole process, so what they hold does not grow with the number of worker threads that
// happened to read a big text, as one spare per thread would. Never destroyed: a worker may still
// be reading while the process ends.
constexpr std::size_t kKeptSpares = 2;
struct Spares {
    std::mutex lock;
    std::vector<std::unique_ptr<simdjson::dom::parser>> parsers;
    std::vector<std::unique_ptr<simdjson::dom::document>> documents;
};
Spares &spares() {
    static auto *kept = new Spares;
    return *kept;
}

template <typename T>
std::unique_ptr<T> takeSpare(std::vector<std::unique_ptr<T>> &from) {
    const std::lock_guard hold(spares().lock);
    if (from.empty()) return nullptr;
    std::unique_ptr<T> spare = std::move(from.back());
    from.pop_back();
    return spare;
}

// One too many is freed on return, outside the lock.
template <typename T>
void keepSpare(std::vector<std::unique_ptr<T>> &into, std::unique_ptr<T> spare) {
    const std::lock_guard hold(spares().lock);
    if (into.size() < kKeptSpares) into.push_back(std::move(spare));
}

// The buffers kept for texts past kLongKeptFrom freed, and what the allocator keeps of their
// memory handed back to the system (on runLater's thread: a few milliseconds).
void letGoBig() {
    std::vector<std::unique_ptr<simdjson::dom::parser>> parsers;
    std::vector<std::unique_ptr<simdjson::dom::document>> documents;
    {
        const std::lock_guard hold(spares().lock);
        const auto takeBig = [](auto &from, auto &into) {
            for (auto &spare : from)
                if (spare->capacity() > kLongKeptFrom) into.push_back(std::move(spare));
            std::erase(from, nullptr);
        };
        takeBig(spares().parsers, parsers);
        takeBig(spares().documents, documents);
    }
    parsers.clear();
    documents.clear();
    detail::letGoPiecesOf(kLongKeptFrom);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Lets the big buffers go once no big text has been read for kLetGoAfterMs, timed on the
// application's thread; at once where there is no application.
std::atomic<unsigned> bigTextsRead{0};
void letGoBigLater() {
    const unsigned turn = ++bigTextsRead;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        letGoBig();
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [turn] {
            QTimer::singleShot(kLetGoAfterMs, QCoreApplication::instance(), [turn] {
                if (bigTextsRead.load() == turn) runLater(letGoBig);
            });
        },
        Qt::QueuedConnection);
}

std::unique_ptr<Doc> parseDoc(QByteArray text, const QString &what) {
    if (text.size() > qsizetype(kLongKeptFrom)) letGoBigLater();  // kept below, failed or not
    if (std::unique_ptr<Doc> inPieces = detail::parseInPieces(text)) return inPieces;
    auto doc = std::make_unique<Doc>();
    const auto size = std::size_t(text.size());
    simdjson::error_code error;
    if (size <= kReusedParserMax) {
        if (std::unique_ptr<simdjson::dom::document> spare = takeSpare(spares().documents))
            doc->document = std::move(*spare);
        std::unique_ptr<simdjson::dom::parser> parser = takeSpare(spares().parsers);
        if (!parser) parser = std::make_unique<simdjson::dom::parser>();
        // a text without the slack is copied into the parser's own padded buffer, which is kept
        // with it: a fresh copy of a big text would fault in its pages at every read
        const bool copy = text.capacity() - text.size() < qsizetype(simdjson::SIMDJSON_PADDING);
        error = parser->parse_into_document(doc->document, reinterpret_cast<const std::uint8_t *>(text.constData()),
                                            size, copy)
                    .error();
        if (parser->capacity() <= kReusedParserMax) keepSpare(spares().parsers, std::move(parser));
    } else {
        text = padded(std::move(text));
        simdjson::dom::parser parser;
        error = parser.parse_into_document(doc->document, reinterpret_cast<const std::uint8_t *>(text.constData()),
                                           size, false)
                    .error();
    }
    if (error)
        throw JsonReadError(what,
                            QStringLiteral("is not JSON: ") + QString::fromLatin1(simdjson::error_message(error)));
    doc->textSize = size;
    doc->tape = doc->document.tape.get();
    doc->strings = doc->document.string_buf.get();
    return doc;
}

}  // namespace

detail::KeptSpares detail::keptSpares() {
    std::size_t bytes = detail::piecesKeptBytes();
    const std::lock_guard hold(spares().lock);
    for (const auto &p : spares().parsers) bytes += p->capacity();
    for (const auto &d : spares().documents) bytes += d->capacity();
    return {int(spares().parsers.size()), int(spares().documents.size()), bytes};
}

void detail::drop(const DocBase *base) {
    auto *doc = const_cast<Doc *>(static_cast<const Doc *>(base));
    if (doc->owner) {
        delete doc;  // a handle: the document is its owner's
        return;
    }
    if (doc->joined) detail::keepJoined(std::move(doc->joined));
    const std::size_t capacity = doc->document.capacity();
    if (capacity > 0 && capacity <= kReusedParserMax)
        keepSpare(spares().documents, std::make_unique<simdjson::dom::document>(std::move(doc->document)));
    const bool big = doc->textSize > kLongKeptFrom;
    delete doc;
    if (big) letGoBigLater();
}

// ---- Value ----

const Doc &Value::doc() const { return *static_cast<const Doc *>(doc_); }

double Value::toDouble() const {
    if (!doc_) return 0;
    switch (doc().kind(index_)) {
        case 'l':
            return double(doc().number<std::int64_t>(index_));
        case 'u':
            return double(doc().number<std::uint64_t>(index_));
        case 'd':
            return doc().number<double>(index_);
        default:
            return 0;
    }
}

std::optional<qint64> Value::exactInteger() const {
    if (!doc_) return std::nullopt;
    switch (doc().kind(index_)) {
        case 'l':
            return doc().number<std::int64_t>(index_);
        case 'd': {
            // whole and inside the qint64 range, as QJsonValue::toInteger takes a double
            const double d = doc().number<double>(index_);
            if (!(d >= -kTwoPow63 && d < kTwoPow63) || std::trunc(d) != d) return std::nullopt;
            return qint64(d);
        }
        default:
            return std::nullopt;  // 'u' only holds numbers past the qint64 range
    }
}

QString Value::toString() const {
    if (!doc_ || doc().kind(index_) != '"') return QString();
    const std::string_view bytes = doc().string(index_);
    if (bytes.empty()) return QLatin1StringView("");  // an empty text, not a null one
    if (bytes.size() > Doc::kTextMax) return fromUtf8(bytes);
    return doc().shared(bytes);
}

bool Value::isCode(QLatin1StringView code) const {
    return utf8() == std::string_view(code.data(), std::size_t(code.size())) && isString();
}

Object Value::toObject() const { return isObject() ? Object(*this) : Object(); }

Array Value::toArray() const { return isArray() ? Array(*this) : Array(); }

QJsonValue Value::toQJsonValue() const {
    if (!doc_) return QJsonValue(QJsonValue::Undefined);
    switch (doc().kind(index_)) {
        case 'n':
            return QJsonValue(QJsonValue::Null);
        case 't':
            return QJsonValue(true);
        case 'f':
            return QJsonValue(false);
        case 'l':
            return QJsonValue(qint64(doc().number<std::int64_t>(index_)));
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
    const Doc *doc = parseDoc(std::move(text), what).release();
    return Value(doc, 1);  // the root stands after the tape's opening word
}

namespace {
// Where the texts (names and values) inside the tape's [from, end) stand in the string buffer:
// one after the other, in document order, each as its 32-bit length, its bytes and a zero.
struct TextSpan {
    std::size_t begin = 0, end = 0;
};
TextSpan textSpan(const detail::DocBase &doc, std::size_t from, std::size_t end) {
    std::size_t first = from;
    while (first < end && doc.kind(first) != '"') ++first;
    if (first == end) return {};
    std::size_t last = end - 1;
    while (doc.kind(last) != '"') --last;
    const std::size_t lastAt = doc.tape[last] & detail::DocBase::kPayload;
    return {doc.tape[first] & detail::DocBase::kPayload, lastAt + sizeof(std::uint32_t) + doc.string(last).size() + 1};
}
}  // namespace

bool sameContent(const Value &a, const Value &b) {
    if (!a.doc_ || !b.doc_) return !a.doc_ && !b.doc_;
    const detail::DocBase &x = *a.doc_, &y = *b.doc_;
    const std::size_t end = x.after(a.index_);
    if (end - a.index_ != y.after(b.index_) - b.index_) return false;
    const TextSpan xs = textSpan(x, a.index_, end);
    const TextSpan ys = textSpan(y, b.index_, y.after(b.index_));
    if (xs.end - xs.begin != ys.end - ys.begin) return false;
    // the texts first: values that differ mostly differ in a text (an id), told at once
    if (std::memcmp(x.strings + xs.begin, y.strings + ys.begin, xs.end - xs.begin) != 0) return false;
    // the same words on the tape, where a text is told by its place among the value's texts and a
    // container by how far its other end stands; then the same texts
    constexpr std::uint64_t kPayload = detail::DocBase::kPayload;
    for (std::size_t i = a.index_, j = b.index_; i < end; ++i, ++j) {
        const std::uint64_t u = x.tape[i], w = y.tape[j];
        if ((u >> 56) != (w >> 56)) return false;
        switch (char(u >> 56)) {
            case '"':
                if ((u & kPayload) - xs.begin != (w & kPayload) - ys.begin) return false;
                break;
            case '{':
            case '[':
                // the count of members, then where the container ends
                if ((u >> 32) != (w >> 32) || std::uint32_t(u) - i != std::uint32_t(w) - j) return false;
                break;
            case '}':
            case ']':
                if ((u & kPayload) + j != (w & kPayload) + i) return false;  // where it opened
                break;
            case 'l':
            case 'u':
            case 'd':
                // the number's bits stand in the next word
                if (x.tape[++i] != y.tape[++j]) return false;
                break;
            default:
                if (u != w) return false;
        }
    }
    return true;
}

std::size_t contentHash(const Value &v) {
    if (!v.doc_) return 0;
    const detail::DocBase &doc = *v.doc_;
    const std::size_t end = doc.after(v.index_);
    const TextSpan span = textSpan(doc, v.index_, end);
    // the texts and the length on the tape: values that differ only in numbers or flags hash alike
    return qHashBits(doc.strings + span.begin, span.end - span.begin, end - v.index_);
}

QList<Object> onThisThread(std::span<const Object> objects) {
    QList<Object> out;
    out.reserve(qsizetype(objects.size()));
    const Doc *handle = nullptr;
    for (const Object &o : objects) {
        if (o.self_.isUndefined()) {
            out.append(Object());
            continue;
        }
        if (!handle) {
            const Doc &owner = o.self_.doc();
            auto *made = new Doc;
            made->owner = owner.owner ? owner.owner : &owner;
            made->tape = owner.tape;
            made->strings = owner.strings;
            made->textSize = owner.textSize;
            handle = made;
        }
        // the first copy holds the new handle (made with a count of nothing)
        out.append(Object(Value(handle, o.self_.index_)));
    }
    return out;
}

std::size_t documentSize(const Object &o) { return o.self_.isUndefined() ? 0 : o.self_.doc().textSize; }

// ---- Object ----

Object::Object(const QJsonObject &object) : self_(parse(QJsonDocument(object).toJson(QJsonDocument::Compact), {})) {}

bool Object::next(std::size_t &cursor, std::string_view &key, Value &value) const {
    if (self_.isUndefined()) return false;
    const Doc &doc = self_.doc();
    if (cursor == 0) cursor = self_.index_ + 1;
    if (doc.kind(cursor) == '}') return false;
    key = doc.string(cursor);
    value = Value(&self_.doc(), cursor + 1);
    cursor = doc.after(cursor + 1);
    return true;
}

qsizetype Object::size() const {
    // a repeated key counts once, as in Qt: the members gathered tell
    if (table_) return qsizetype(table_->count);
    return Fields(*this).size();
}

QJsonObject Object::toQJsonObject() const {
    QJsonObject out;
    forEach([&](std::string_view key, const Value &value) { out.insert(fromUtf8(key), value.toQJsonValue()); });
    return out;
}

// ---- Fields ----

Fields::Fields(const Object &object) : object_(object) {
    if (object_.self_.isUndefined()) return;
    if (object.table_) {
        // a reader handed the Fields of a caller, which outlives it
        object_.table_ = object.table_;
        return;
    }
    const Doc &doc = object_.self_.doc();
    const std::size_t start = object_.self_.index_;
    detail::Member *members = inline_;
    const std::size_t count = doc.count(start);
    if (count > kInline) {
        more_ = std::make_unique<detail::Member[]>(count);
        members = more_.get();
    }
    std::uint32_t *index = nullptr;
    std::uint32_t mask = 0;
    if (count > kIndexed) {
        const std::size_t slots = std::bit_ceil(2 * count);  // at most half full: short probes
        index_ = std::make_unique<std::uint32_t[]>(slots);
        index = index_.get();
        mask = std::uint32_t(slots - 1);
    }
    std::uint32_t n = 0;
    std::uint64_t bits = 0;
    for (std::size_t at = start + 1; doc.kind(at) != '}'; at = doc.after(at + 1)) {
        std::uint32_t length;
        const std::uint64_t head = doc.head(at, length);
        const detail::Member member{head, length, std::uint32_t(at + 1)};
        const std::uint64_t bit = detail::nameBit(member.head, member.length);
        if (index) {
            const std::string_view name = doc.string(at);
            std::uint32_t s = std::uint32_t(detail::nameHash(head, name)) & mask;
            while (index[s] != 0 && !detail::MemberTable::sameName(doc, members[index[s] - 1], head, name))
                s = (s + 1) & mask;
            if (index[s] != 0) {
                members[index[s] - 1].value = member.value;  // a repeat, as below
                continue;
            }
            bits |= bit;
            members[n++] = member;
            index[s] = n;
            continue;
        }
        if (bits & bit) {
            // maybe a repeat: it keeps the first place and takes the later value
            detail::Member *same = std::find_if(members, members + n, [&](const detail::Member &m) {
                return m.head == member.head && m.length == member.length && doc.string(m.value - 1) == doc.string(at);
            });
            if (same != members + n) {
                same->value = member.value;
                continue;
            }
        }
        bits |= bit;
        members[n++] = member;
    }
    table_.members = members;
    table_.count = n;
    table_.bits = bits;
    table_.index = index;
    table_.indexMask = mask;
    object_.table_ = &table_;
}

// ---- Array ----

Array::Array(const QJsonArray &array) : self_(parse(QJsonDocument(array).toJson(QJsonDocument::Compact), {})) {}

qsizetype Array::size() const { return self_.isUndefined() ? 0 : qsizetype(self_.doc().count(self_.index_)); }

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
    return const_iterator(this, self_.doc().after(self_.index_) - 1);  // the closing ']'
}

Value Array::const_iterator::operator*() const { return Value(&array_->self_.doc(), index_); }

Array::const_iterator &Array::const_iterator::operator++() {
    index_ = array_->self_.doc().after(index_);
    return *this;
}

}  // namespace tolvu::json
