// A big text parsed on several threads. It is cut at the elements of its first array of objects
// or arrays (a menu's categories, a list's orders): each run of elements is parsed as an array of
// its own, the rest of the text (holding the last run) as the document, each on a thread, and
// their tapes are put together into the tape a parse of the whole text gives. A value reads the
// same wherever it stands, so when every piece parses, the whole text parses, to that tape; when
// a piece does not, the caller parses the whole text at once, which gives the failure as ever.
// The cuts are found by a scan that has to be right only for a text that is JSON: a wrong cut
// makes a piece that does not parse, never a wrong tape.

#include "till/core/json_doc.h"
#include "till/core/slices.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvu::json {

namespace {

// Below this, one parse on one thread is as quick as the cutting.
constexpr std::size_t kPiecesFrom = std::size_t(1) << 20;
// Cuts for each thread: more pieces than threads, so that a thread slowed down takes fewer.
constexpr int kCutsPerThread = 4;
constexpr int kPiecesMax = 16;
// The array to cut must begin this near the start (its place on the tape is counted by hand).
constexpr std::size_t kLeadMax = std::size_t(64) << 10;
// Nesting the whole text may reach: past it, the whole text is parsed, which fails it.
constexpr int kDepthMax = int(simdjson::DEFAULT_MAX_DEPTH) - 8;
constexpr std::uint64_t kPayload = detail::DocBase::kPayload;
constexpr std::uint64_t kCountMask = simdjson::internal::JSON_COUNT_MASK;

std::atomic<int> parsedInPieces{0};

// A parser of pieces with its document and the piece's text, kept for the next big text.
struct PieceParser {
    simdjson::dom::parser parser;
    simdjson::dom::document document;
    std::unique_ptr<char[]> text;
    std::size_t textCapacity = 0;

    // The piece `head` + `body` + `tail`, with the slack simdjson reads past its end.
    std::string_view put(std::string_view head, std::string_view body, std::string_view tail) {
        const std::size_t size = head.size() + body.size() + tail.size();
        if (textCapacity < size + simdjson::SIMDJSON_PADDING) {
            textCapacity = size + size / 4 + simdjson::SIMDJSON_PADDING;
            text = std::make_unique_for_overwrite<char[]>(textCapacity);
        }
        char *at = text.get();
        std::size_t filled = 0;
        for (const std::string_view part : {head, body, tail}) {
            if (part.empty()) continue;  // an empty part may have no bytes at all to copy from
            std::memcpy(at + filled, part.data(), part.size());
            filled += part.size();
        }
        std::memset(at + size, 0, simdjson::SIMDJSON_PADDING);
        return {at, size};
    }
};

// What is kept for the next big text: one parser for each piece, and the buffers of two texts
// put together (as many as the one-parse path keeps documents). Never destroyed: a worker may
// still be reading while the process ends.
struct Kept {
    std::mutex lock;
    std::vector<std::unique_ptr<PieceParser>> parsers;
    std::vector<std::unique_ptr<detail::Joined>> joined;
};
Kept &kept() {
    static auto *k = new Kept;
    return *k;
}

// ---- Finding the cuts ----

// What a byte is to the scan.
enum : unsigned char { kPlain, kQuote, kBackslash, kOpen, kClose, kComma };
constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> c{};
    c['"'] = kQuote;
    c['\\'] = kBackslash;
    c['{'] = c['['] = kOpen;
    c['}'] = c[']'] = kClose;
    c[','] = kComma;
    return c;
}();

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The array to cut: the first array whose first element is an object or an array, found by a walk
// over what stands before it, which also counts the tape words that stand before it.
struct Lead {
    std::size_t at = 0;    // the array's '[' in the text
    std::size_t word = 0;  // its index on the tape
    int depth = 0;         // of the containers around it
};
std::optional<Lead> findLead(std::string_view text) {
    const std::size_t end = std::min(text.size(), kLeadMax);
    std::size_t words = 1;  // the root
    int depth = 0;
    std::size_t i = 0;
    while (i < end) {
        const char c = text[i];
        if (isSpace(c) || c == ',' || c == ':') {
            ++i;
        } else if (c == '{' || c == '}' || c == ']') {
            depth += c == '{' ? 1 : -1;
            ++words;
            ++i;
        } else if (c == '[') {
            std::size_t next = i + 1;
            while (next < end && isSpace(text[next])) ++next;
            if (next < end && (text[next] == '{' || text[next] == '[')) return Lead{i, words, depth};
            ++depth;
            ++words;
            ++i;
        } else if (c == '"') {
            ++words;
            for (++i; i < end && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            words += 2;  // a number takes a second word
            while (i < end && (text[i] == '-' || text[i] == '+' || text[i] == '.' || text[i] == 'e' ||
                               text[i] == 'E' || (text[i] >= '0' && text[i] <= '9')))
                ++i;
        } else if (c == 't' || c == 'f' || c == 'n') {
            ++words;
            while (i < end && text[i] >= 'a' && text[i] <= 'z') ++i;
        } else {
            return std::nullopt;  // not JSON: the whole parse tells
        }
    }
    return std::nullopt;
}

// Whether the byte at `i` follows an odd run of backslashes (that begins at `from` at the earliest).
bool escapedAt(std::string_view text, std::size_t from, std::size_t i) {
    bool escaped = false;
    for (; i > from && text[i - 1] == '\\'; --i) escaped = !escaped;
    return escaped;
}

// One stretch of the text scanned without knowing whether it starts inside a text: the nesting
// counted both ways ([0] as if outside, [1] as if inside; a bracket counts for the way under which
// it stands outside a text).
struct Stretch {
    bool oddQuotes = false;
    int depth[2] = {0, 0};
    int lowest[2] = {0, 0};
    int deepest[2] = {0, 0};
};
// Bits of 64 bytes: quotes, backslashes, '{' or '[', '}' or ']', commas.
struct Marks {
    std::uint64_t quote = 0, backslash = 0, open = 0, close = 0, comma = 0;
};
#if defined(__SSE2__)
Marks marksOf(const char *bytes) {
    Marks m;
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    // '[' and ']' are '{' and '}' without the 0x20 bit
    const __m128i bit = _mm_set1_epi8(0x20), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    const __m128i comma = _mm_set1_epi8(',');
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * k));
        const __m128i folded = _mm_or_si128(v, bit);
        const auto at = [&](__m128i same) {
            return std::uint64_t(std::uint16_t(_mm_movemask_epi8(same))) << (16 * k);
        };
        m.quote |= at(_mm_cmpeq_epi8(v, quote));
        m.backslash |= at(_mm_cmpeq_epi8(v, backslash));
        m.open |= at(_mm_cmpeq_epi8(folded, open));
        m.close |= at(_mm_cmpeq_epi8(folded, close));
        m.comma |= at(_mm_cmpeq_epi8(v, comma));
    }
    return m;
}
#else
Marks marksOf(const char *bytes) {
    Marks m;
    for (int i = 0; i < 64; ++i) {
        const unsigned char kind = kClasses[static_cast<unsigned char>(bytes[i])];
        m.quote |= std::uint64_t(kind == kQuote) << i;
        m.backslash |= std::uint64_t(kind == kBackslash) << i;
        m.open |= std::uint64_t(kind == kOpen) << i;
        m.close |= std::uint64_t(kind == kClose) << i;
        m.comma |= std::uint64_t(kind == kComma) << i;
    }
    return m;
}
#endif

// How many bits are set (std::popcount is a library call on the baseline processor).
int bitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((x * 0x0101010101010101ull) >> 56);
}

// Bit i set where an odd count of the bits up to i is set.
std::uint64_t prefixXor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// The bytes of a block escaped by a backslash before them; `next`: whether the block's first byte
// is, and then whether the next block's is.
std::uint64_t escapedIn(std::uint64_t backslashes, bool &next) {
    if (!backslashes && !next) return 0;
    // seldom: a byte after an odd run of backslashes is escaped
    std::uint64_t escaped = 0;
    for (int i = 0; i < 64; ++i) {
        if (next) {
            escaped |= std::uint64_t(1) << i;
            next = false;
        } else if ((backslashes >> i) & 1) {
            next = true;
        }
    }
    return escaped;
}

// Runs block(bytes, at) over text[from, to) 64 bytes at a time, the last ones padded with zeros,
// until it returns false.
template <typename Block>
void eachBlock(std::string_view text, std::size_t from, std::size_t to, Block block) {
    std::size_t i = from;
    for (; i + 64 <= to; i += 64)
        if (!block(text.data() + i, i)) return;
    if (i < to) {
        char last[64] = {};
        std::memcpy(last, text.data() + i, to - i);
        block(last, i);
    }
}

Stretch scanStretch(std::string_view text, std::size_t begin, std::size_t from, std::size_t to) {
    Stretch s;
    bool escapedNext = escapedAt(text, begin, from);
    std::uint64_t oddSoFar = 0;  // all ones after an odd count of quotes
    const auto block = [&](const char *bytes, std::size_t) {
        const Marks m = marksOf(bytes);
        const std::uint64_t escaped = escapedIn(m.backslash, escapedNext);
        const std::uint64_t quotes = m.quote & ~escaped;
        const std::uint64_t inside = prefixXor(quotes) ^ oddSoFar;  // as if the stretch began outside a text
        oddSoFar = std::uint64_t(0) - (std::uint64_t(bitCount(quotes) & 1) ^ (oddSoFar & 1));
        for (int way = 0; way < 2; ++way) {
            const std::uint64_t outside = way == 0 ? ~inside : inside;
            const std::uint64_t open = m.open & outside & ~escaped, close = m.close & outside & ~escaped;
            int &depth = s.depth[way];
            const int opens = bitCount(open), closes = bitCount(close);
            s.deepest[way] = std::max(s.deepest[way], depth + opens);  // at most that deep: enough for the bound
            if (depth - closes >= s.lowest[way]) {
                depth += opens - closes;
                continue;
            }
            // it may go lower than before: bracket by bracket
            for (std::uint64_t left = open | close; left; left &= left - 1) {
                const std::uint64_t bit = left & (std::uint64_t(0) - left);
                if (open & bit) {
                    ++depth;
                } else {
                    s.lowest[way] = std::min(s.lowest[way], --depth);
                }
            }
        }
        return true;
    };
    eachBlock(text, from, to, block);
    s.oddQuotes = oddSoFar & 1;
    return s;
}

// The first comma between the cut array's elements from `from` on, where the scan stands
// `depth` inside the array (0: between its elements) and inside a text or not; npos once the
// array ends.
std::size_t findCut(std::string_view text, std::size_t begin, std::size_t from, bool inText, int depth) {
    bool escapedNext = escapedAt(text, begin, from);
    std::uint64_t insideSoFar = inText ? ~std::uint64_t(0) : 0;
    std::size_t cut = std::string_view::npos;
    eachBlock(text, from, text.size(), [&](const char *bytes, std::size_t at) {
        const Marks m = marksOf(bytes);
        const std::uint64_t escaped = escapedIn(m.backslash, escapedNext);
        const std::uint64_t quotes = m.quote & ~escaped;
        const std::uint64_t outside = ~(prefixXor(quotes) ^ insideSoFar) & ~escaped;
        insideSoFar = std::uint64_t(0) - ((bitCount(quotes) & 1) ^ (insideSoFar & 1));
        const std::uint64_t open = m.open & outside, close = m.close & outside, comma = m.comma & outside;
        if (depth - bitCount(close) > 0) {
            // never back between the elements in this block
            depth += bitCount(open) - bitCount(close);
            return true;
        }
        for (std::uint64_t left = open | close | comma; left; left &= left - 1) {
            const std::uint64_t bit = left & (std::uint64_t(0) - left);
            if (open & bit) {
                ++depth;
            } else if (close & bit) {
                if (--depth < 0) return false;  // the array ended
            } else if (depth == 0) {
                cut = at + std::size_t(std::countr_zero(bit));
                return false;
            }
        }
        return true;
    });
    return cut;
}

// ---- Putting the tapes together ----

struct Parsed {
    PieceParser *parser = nullptr;
    const std::uint64_t *tape = nullptr;
    const unsigned char *strings = nullptr;
    std::size_t words = 0;        // on its tape, both roots included
    std::size_t stringsUsed = 0;  // bytes
    std::size_t textsBefore = 0;  // bytes used by the texts before the cut array's '['
    bool ok = false;
};

char kindOf(std::uint64_t word) { return char(word >> 56); }

// Where the text at `i` ends in the string buffer: its length, its bytes and a zero.
std::size_t textEnd(const detail::DocBase &doc, std::size_t i) {
    return (doc.tape[i] & kPayload) + sizeof(std::uint32_t) + doc.string(i).size() + 1;
}

// Where the texts of the value at `i` end in the string buffer, 0 when it holds none: those of
// its last member or element that holds any (texts stand there in the tape's order).
std::size_t textsEndOf(const detail::DocBase &doc, std::size_t i) {
    const char kind = doc.kind(i);
    if (kind == '"') return textEnd(doc, i);
    if (kind != '{' && kind != '[') return 0;
    std::vector<std::size_t> inside;  // names and values alike
    for (std::size_t at = i + 1, end = doc.after(i) - 1; at < end; at = doc.after(at)) inside.push_back(at);
    for (auto at = inside.crbegin(); at != inside.crend(); ++at)
        if (const std::size_t end = textsEndOf(doc, *at)) return end;
    return 0;
}

// Where the texts on tape[0, upTo) end.
std::size_t textsEndBefore(const detail::DocBase &doc, std::size_t upTo) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < upTo; ++i) {
        const char kind = doc.kind(i);
        if (kind == '"') end = textEnd(doc, i);
        if (kind == 'l' || kind == 'u' || kind == 'd') ++i;  // the number's own word
    }
    return end;
}

// tape[from, to) copied to `out`: indices from `indexFrom` on moved by `indexShift`, texts from
// `textFrom` on by `textShift`.
void relocate(const std::uint64_t *tape, std::size_t from, std::size_t to, std::uint64_t *out, std::size_t indexFrom,
              std::size_t indexShift, std::size_t textFrom, std::size_t textShift) {
    for (std::size_t i = from; i < to; ++i) {
        const std::uint64_t w = tape[i];
        switch (kindOf(w)) {
            case '{':
            case '[': {
                const std::uint32_t end = std::uint32_t(w);
                *out++ = end >= indexFrom ? (w & ~std::uint64_t(0xFFFFFFFF)) | std::uint32_t(end + indexShift) : w;
                break;
            }
            case '}':
            case ']':
            case 'r': {
                const std::uint64_t open = w & kPayload;
                *out++ = open >= indexFrom ? (w & ~kPayload) | (open + indexShift) : w;
                break;
            }
            case '"': {
                const std::uint64_t at = w & kPayload;
                *out++ = at >= textFrom ? (w & ~kPayload) | (at + textShift) : w;
                break;
            }
            case 'l':
            case 'u':
            case 'd':
                *out++ = w;
                *out++ = tape[++i];
                break;
            default:
                *out++ = w;
        }
    }
}

template <typename T>
void ensure(std::unique_ptr<T[]> &buffer, std::size_t &capacity, std::size_t wanted) {
    if (capacity >= wanted) return;
    capacity = wanted + wanted / 4;
    buffer = std::make_unique_for_overwrite<T[]>(capacity);
}

}  // namespace

int detail::textsParsedInPieces() { return parsedInPieces.load(std::memory_order_relaxed); }

namespace {
std::size_t joinedBytes(const detail::Joined &j) { return j.tapeCapacity * sizeof(std::uint64_t) + j.stringsCapacity; }
}  // namespace

void detail::letGoPiecesOf(std::size_t textFrom) {
    std::vector<std::unique_ptr<PieceParser>> parsers;
    std::vector<std::unique_ptr<Joined>> joined;
    {
        const std::lock_guard hold(kept().lock);
        for (auto &p : kept().parsers)
            if (p->textCapacity > textFrom / std::size_t(kPiecesMax)) parsers.push_back(std::move(p));
        std::erase(kept().parsers, nullptr);
        // a document's tape and texts take about twice its text
        for (auto &j : kept().joined)
            if (joinedBytes(*j) > 2 * textFrom) joined.push_back(std::move(j));
        std::erase(kept().joined, nullptr);
    }
}

std::size_t detail::piecesKeptBytes() {
    const std::lock_guard hold(kept().lock);
    std::size_t bytes = 0;
    for (const auto &p : kept().parsers) bytes += p->parser.capacity() + p->document.capacity() + p->textCapacity;
    for (const auto &j : kept().joined) bytes += joinedBytes(*j);
    return bytes;
}

void detail::keepJoined(std::unique_ptr<Joined> joined) {
    const std::lock_guard hold(kept().lock);
    if (kept().joined.size() < 2) kept().joined.push_back(std::move(joined));
}

std::unique_ptr<detail::Doc> detail::parseInPieces(const QByteArray &bytes) {
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    if (text.size() < kPiecesFrom || text.size() >= std::numeric_limits<std::uint32_t>::max() / 2) return nullptr;
    const int threads = sliceCount(text.size(), kPiecesMax);
    if (threads <= 1) return nullptr;
    const std::optional<Lead> lead = findLead(text);
    if (!lead) return nullptr;

    // the stretches after the array's '[', scanned at once; then where each stands
    const std::size_t begin = lead->at + 1;
    const int stretches = std::min(kPiecesMax, threads * kCutsPerThread);
    const auto stretchStart = [&](int s) { return begin + (text.size() - begin) * std::size_t(s) / std::size_t(stretches); };
    std::vector<Stretch> scanned(static_cast<std::size_t>(stretches));
    runPieces(stretches, threads, [&](int s, int) {
        scanned[std::size_t(s)] = scanStretch(text, begin, stretchStart(s), stretchStart(s + 1));
    });
    struct Start {
        bool inText = false;
        int depth = 0;
        bool open = true;  // the array has not ended before it
    };
    std::vector<Start> starts(static_cast<std::size_t>(stretches));
    for (int s = 0; s < stretches; ++s) {
        const Start &was = starts[std::size_t(s)];
        const Stretch &st = scanned[std::size_t(s)];
        const unsigned way = was.inText ? 1 : 0;
        if (lead->depth + 1 + was.depth + st.deepest[way] > kDepthMax) return nullptr;
        if (s + 1 < stretches)
            starts[std::size_t(s + 1)] = {was.inText != st.oddQuotes, was.depth + st.depth[way],
                                          was.open && was.depth + st.lowest[way] >= 0};
    }
    std::vector<std::size_t> cuts(std::size_t(stretches), std::string_view::npos);
    runPieces(stretches - 1, threads, [&](int s, int) {
        const Start &at = starts[std::size_t(s + 1)];
        if (at.open) cuts[std::size_t(s + 1)] = findCut(text, begin, stretchStart(s + 1), at.inText, at.depth);
    });
    std::vector<std::size_t> at;  // the cuts, in order, each once
    for (const std::size_t cut : cuts)
        if (cut != std::string_view::npos && (at.empty() || cut > at.back())) at.push_back(cut);
    if (at.empty()) return nullptr;

    // the runs before the last cut as arrays; the document without them holds the last run
    const std::size_t runs = at.size();
    const std::size_t pieces = runs + 1;
    std::vector<PieceParser *> parsers(pieces);
    std::vector<std::unique_ptr<PieceParser>> taken;
    std::unique_ptr<Joined> joined;
    {
        const std::lock_guard hold(kept().lock);
        for (std::size_t p = 0; p < pieces; ++p) {
            if (kept().parsers.empty()) break;
            taken.push_back(std::move(kept().parsers.back()));
            kept().parsers.pop_back();
        }
        if (!kept().joined.empty()) {
            joined = std::move(kept().joined.back());
            kept().joined.pop_back();
        }
    }
    while (taken.size() < pieces) taken.push_back(std::make_unique<PieceParser>());
    if (!joined) joined = std::make_unique<Joined>();
    const auto giveBack = [&] {
        const std::lock_guard hold(kept().lock);
        for (std::unique_ptr<PieceParser> &p : taken)
            if (kept().parsers.size() < std::size_t(kPiecesMax)) kept().parsers.push_back(std::move(p));
        if (joined && kept().joined.size() < 2) kept().joined.push_back(std::move(joined));
    };

    std::vector<Parsed> parsed(pieces);
    runPieces(int(pieces), threads, [&](int p, int) {
        Parsed &out = parsed[std::size_t(p)];
        PieceParser &parser = *taken[std::size_t(p)];
        out.parser = &parser;
        std::string_view piece;
        if (std::size_t(p) < runs) {
            const std::size_t from = (p == 0 ? lead->at : at[std::size_t(p - 1)]) + 1;
            piece = parser.put("[", text.substr(from, at[std::size_t(p)] - from), "]");
        } else {
            piece = parser.put(text.substr(0, begin), text.substr(at.back() + 1), {});
        }
        if (parser.parser.parse_into_document(parser.document, reinterpret_cast<const std::uint8_t *>(piece.data()),
                                              piece.size(), false)
                .error())
            return;
        out.tape = parser.document.tape.get();
        out.strings = parser.document.string_buf.get();
        out.words = std::size_t(out.tape[0] & kPayload);  // the first root tells where the tape ends
        if (out.words < 4 || kindOf(out.tape[out.words - 1]) != 'r') return;
        // a run holds at least one element: two cuts side by side would be an empty one
        const std::size_t open = std::size_t(p) < runs ? 1 : lead->word;
        if (open >= out.words || kindOf(out.tape[open]) != '[' || ((out.tape[open] >> 32) & kCountMask) == 0) return;
        detail::DocBase doc;
        doc.tape = out.tape;
        doc.strings = out.strings;
        out.stringsUsed = textsEndOf(doc, 1);
        out.textsBefore = textsEndBefore(doc, open);
        out.ok = true;
    });
    if (!std::all_of(parsed.cbegin(), parsed.cend(), [](const Parsed &p) { return p.ok; })) {
        giveBack();
        return nullptr;
    }

    // the runs' elements go after the array's '[' in the document's tape, their texts after the
    // texts that stand before it
    const Parsed &main = parsed.back();
    const std::size_t word = lead->word;
    const std::size_t mainTextsBefore = main.textsBefore;
    std::vector<std::size_t> wordAt(runs), textAt(runs);
    std::size_t runWords = 0, runTexts = 0;
    std::uint64_t count = (main.tape[word] >> 32) & kCountMask;
    for (std::size_t r = 0; r < runs; ++r) {
        wordAt[r] = word + 1 + runWords;
        textAt[r] = mainTextsBefore + runTexts;
        runWords += parsed[r].words - 4;  // without the roots and the brackets
        runTexts += parsed[r].stringsUsed;
        count += (parsed[r].tape[1] >> 32) & kCountMask;
    }
    const std::size_t words = main.words + runWords;
    const std::size_t texts = main.stringsUsed + runTexts;
    if (words >= std::numeric_limits<std::uint32_t>::max()) {
        giveBack();
        return nullptr;
    }
    ensure(joined->tape, joined->tapeCapacity, words);
    // zeros behind the last text: a name's first 16 bytes are read as words
    ensure(joined->strings, joined->stringsCapacity, texts + simdjson::SIMDJSON_PADDING);
    std::uint64_t *tape = joined->tape.get();
    unsigned char *strings = joined->strings.get();
    runPieces(int(pieces), threads, [&](int p, int) {
        const Parsed &piece = parsed[std::size_t(p)];
        if (std::size_t(p) < runs) {
            // from its index 2 (after its root and '[') to its ']'
            const std::size_t to = piece.words - 2;
            relocate(piece.tape, 2, to, tape + wordAt[std::size_t(p)], 0, wordAt[std::size_t(p)] - 2, 0,
                     textAt[std::size_t(p)]);
            std::memcpy(strings + textAt[std::size_t(p)], piece.strings, piece.stringsUsed);
            return;
        }
        relocate(piece.tape, 0, word + 1, tape, word + 1, runWords, mainTextsBefore, runTexts);
        relocate(piece.tape, word + 1, piece.words, tape + word + 1 + runWords, word + 1, runWords, mainTextsBefore,
                 runTexts);
        std::memcpy(strings, piece.strings, mainTextsBefore);
        std::memcpy(strings + mainTextsBefore + runTexts, piece.strings + mainTextsBefore,
                    piece.stringsUsed - mainTextsBefore);
        std::memset(strings + texts, 0, simdjson::SIMDJSON_PADDING);
    });
    tape[word] = (tape[word] & ~(kCountMask << 32)) | (std::min(count, kCountMask) << 32);

    auto doc = std::make_unique<Doc>();
    doc->tape = tape;
    doc->strings = strings;
    doc->textSize = text.size();
    doc->joined = std::move(joined);
    giveBack();
    parsedInPieces.fetch_add(1, std::memory_order_relaxed);
    return doc;
}

}  // namespace tolvu::json
