/*
 * Changes a text by random steps that all draw from one generator passed by reference, so the same
 * seed, input and pieces replay the same changes. A call to mutate copies the input and lets
 * mutateOnce work on that copy several times, each step seeing what the last one left. Some steps
 * touch raw bytes; others find a JSON value by scanning for punctuation, not by parsing, so they
 * still work on text that earlier steps have broken. Adding, removing or reordering a draw, or an
 * entry of the edge values, changes what existing seeds produce.
 */
#include "tests/fuzz/mutator.h"

#include <algorithm>
#include <cstring>

namespace tolvu::fuzz {

// The state moves by an odd constant before it is mixed, so a seed of 0 works like any other and
// the state repeats only after 2^64 calls. The unsigned overflow is intended.
std::uint64_t Random::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

const QList<QByteArray> &edgeValues() {
    static const QList<QByteArray> values = [] {
        QList<QByteArray> v{
            "null", "true", "false", "0", "-0", "1", "-1", "0.0", "1e308", "1e309", "-1e309", "1E-400",
            "4.9e-324", "2.5", "-2.9", "9007199254740993", "9223372036854775807", "9223372036854775808",
            "-9223372036854775808", "-9223372036854775809", "18446744073709551615", "18446744073709551616",
            "123456789012345678901234567890", "1.7976931348623157e308", "0.1e1", "1.0", "00", "01", "-",
            "1.", ".5", "+1", "NaN", "Infinity", "\"\"", "\" \"", "\"0\"", "\"-0.00\"", "\"0.001\"",
            "\"99999999999999999.99\"", "\"1000000000000.00\"", "\"1000000000000.01\"", "\"-1000000000000.01\"",
            "\"1e5\"", "\"1,5\"", "\"١٢٣\"", "\"１２\"", "\"12 345\"", "\"NaN\"", "\"\\u0000\"", "\"\\ud800\"",
            "\"\\udfff\\ud800\"", "\"\\uD83D\\uDE00\"", "\"\\\"\"", "\"\\\\\"", "\"\\/\"", "\"\\x41\"", "\"\\u12\"",
            "\"\xF0\x9F\x98\x80\"", "\"\xED\xA0\x80\"", "\"\xC0\xAF\"", "\"\xFF\xFE\"", "\"\xE2\x80\xAE\"",
            "\"\xF4\x90\x80\x80\"", "\"\xC3\"", "\"2026-02-30T10:00:00Z\"", "\"2026-12-31T23:59:60Z\"",
            "\"0000-01-01T00:00:00Z\"", "\"9999-12-31T23:59:59.999999999+14:00\"", "\"2026-01-01T00:00:00+99:99\"",
            "\"2026-01-01T24:00:00Z\"", "\"-2026-01-01T00:00:00Z\"", "\"2026-01-01T00:00:00.0000000000000000001Z\"",
            "\"2026-01-01 00:00\"", "\"2026-01-01T00:00:00-00:00\"", "\"20260101T000000Z\"", "\"+77071234567\"",
            "\"8 (707) 123-45-67\"", "\"+\"", "\"+0000000000000000000\"", "[]", "{}", "[null]", "[{}]",
            "{\"\":null}", "{\"id\":1,\"id\":\"x\"}", "[1,2,3]"};
        // Both depths exceed the 1024 levels Qt's JSON parser accepts; the 600 objects below stay
        // under it.
        v.append(QByteArray(2000, '[') + QByteArray(2000, ']'));
        v.append(QByteArray(1100, '[') + QByteArray(1100, ']'));
        QByteArray objects;
        for (int i = 0; i < 600; ++i) objects += "{\"a\":";
        objects += "1";
        objects += QByteArray(600, '}');
        v.append(objects);
        v.append('"' + QByteArray(70000, 'x') + '"');
        // 400 digits overflow a double, while the 0.00…1 two lines on is too small for one and
        // rounds to zero.
        v.append(QByteArray(400, '9'));
        v.append("\"" + QByteArray(40, '9') + ".99\"");
        v.append(QByteArray("0.") + QByteArray(800, '0') + "1");
        return v;
    }();
    return values;
}

namespace {

// A byte that means something to a JSON reader.
char structural(Random &r) {
    static const char bytes[] = "{}[]\",:\\0123456789-+.eEtfnu \t\n\x00\x7F\x80\xBF\xC0\xE0\xF0\xFF";
    // The array holds a zero byte in the middle, so its length comes from sizeof, less the
    // terminator; strlen would stop early.
    return bytes[r.below(sizeof bytes - 1)];
}

// Where a value starts: just past ':' or '[' or ',' (skipping blanks), or nowhere.
std::size_t valueStart(const QByteArray &text, Random &r) {
    // Eight random probes, then it gives up, so a text with little punctuation is often left
    // unchanged. A mark inside a quoted text counts too.
    for (int tries = 0; !text.isEmpty() && tries < 8; ++tries) {
        const std::size_t at = r.below(std::size_t(text.size()));
        const char c = text[qsizetype(at)];
        if (c == ':' || c == '[' || c == ',') {
            std::size_t i = at + 1;
            while (i < std::size_t(text.size()) && text[qsizetype(i)] == ' ') ++i;
            // In {"a": 12} a probe hitting the colon at 4 returns 6, and valueEnd then returns 8.
            // A mark at the very end returns the text's size, which valueEnd accepts as an empty
            // value.
            return i;
        }
    }
    return std::size_t(-1);
}

// The end of the value that starts at `from` (a text, a number, a literal, or a bracketed whole).
std::size_t valueEnd(const QByteArray &text, std::size_t from) {
    const std::size_t n = std::size_t(text.size());
    if (from >= n) return n;
    const char first = text[qsizetype(from)];
    if (first == '"') {
        for (std::size_t i = from + 1; i < n; ++i) {
            // Steps over the escaped character, so \" does not end the text.
            if (text[qsizetype(i)] == '\\') ++i;
            else if (text[qsizetype(i)] == '"') return i + 1;
        }
        return n;
    }
    if (first == '{' || first == '[') {
        // One depth serves both kinds of bracket, so mismatched pairs still close. In
        // [{"a":"]"}],1 the quoted bracket is ignored, depth falls to 0 at index 10, and 11 is
        // returned.
        int depth = 0;
        bool inText = false;
        for (std::size_t i = from; i < n; ++i) {
            const char c = text[qsizetype(i)];
            if (inText) {
                if (c == '\\') ++i;
                else if (c == '"') inText = false;
            } else if (c == '"') {
                inText = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return n;
    }
    // A zero byte ends the value as well, since strchr also matches its terminator. In [] the
    // value is empty, so a swap there inserts: [] can become [null].
    std::size_t i = from;
    while (i < n && !std::strchr(",}] \n", text[qsizetype(i)])) ++i;
    return i;
}

void mutateOnce(QByteArray &t, const QList<QByteArray> &pieces, Random &r) {
    const auto size = [&t] { return std::size_t(t.size()); };
    const auto at = [&](std::size_t bound) { return qsizetype(r.below(bound)); };
    // Three of the eleven draws go to the value swap. A step may change nothing, when the text is
    // empty or no value start is found.
    switch (r.below(11)) {
        case 0:  // a bit flipped
            if (!t.isEmpty()) {
                const qsizetype i = at(size());
                t[i] = char(t[i] ^ char(1u << r.below(8)));
            }
            break;
        case 1:  // a byte that means something
            if (!t.isEmpty()) t[at(size())] = structural(r);
            else t.append(structural(r));
            break;
        case 2:  // bytes inserted
            // One byte is drawn and repeated one to four times; the position may be the end.
            t.insert(at(size() + 1), QByteArray(qsizetype(1 + r.below(4)), structural(r)));
            break;
        case 3:  // a stretch deleted
            if (!t.isEmpty()) {
                const qsizetype from = at(size());
                // The bound keeps the stretch inside the text: with 10 bytes and a start at 8, one
                // or two are removed.
                t.remove(from, qsizetype(1 + r.below(std::min<std::size_t>(64, size() - std::size_t(from)))));
            }
            break;
        case 4:  // cut short
            t.truncate(at(size() + 1));
            break;
        case 5:  // a stretch repeated
            if (!t.isEmpty()) {
                const qsizetype from = at(size());
                const QByteArray part = t.mid(from, qsizetype(1 + r.below(64)));
                t.insert(at(size() + 1), part);
            }
            break;
        case 6:  // a stretch of another answer spliced in
            if (!pieces.isEmpty()) {
                const QByteArray &other = pieces[qsizetype(r.below(std::size_t(pieces.size())))];
                if (other.isEmpty()) break;
                const QByteArray part = other.mid(at(std::size_t(other.size())), qsizetype(1 + r.below(256)));
                const qsizetype from = at(size() + 1);
                // Replaces 0 to 63 bytes, so the splice can be a pure insertion; near the end
                // fewer are there to go.
                t.replace(from, qsizetype(r.below(64)), part);
            }
            break;
        case 7:
        case 8:
        case 9: {  // a value swapped for an edge value or for a value of another answer
            const std::size_t from = valueStart(t, r);
            if (from == std::size_t(-1)) break;
            const std::size_t to = valueEnd(t, from);
            QByteArray value;
            // Edge values take three quarters of the swaps, and all of them when there are no
            // pieces.
            if (r.chance(75) || pieces.isEmpty()) {
                value = edgeValues()[qsizetype(r.below(std::size_t(edgeValues().size())))];
            } else {
                const QByteArray &other = pieces[qsizetype(r.below(std::size_t(pieces.size())))];
                const std::size_t start = valueStart(other, r);
                if (start == std::size_t(-1)) break;
                value = other.mid(qsizetype(start), qsizetype(valueEnd(other, start) - start));
            }
            t.replace(qsizetype(from), qsizetype(to - from), value);
            break;
        }
        default: {  // a member given twice, or a whole value dropped with its name
            const std::size_t from = valueStart(t, r);
            if (from == std::size_t(-1) || from == 0) break;
            const std::size_t to = valueEnd(t, from);
            if (r.chance(50)) {
                // The copy follows its original after a comma: [7] becomes [7,7].
                t.insert(qsizetype(to), ',' + t.mid(qsizetype(from), qsizetype(to - from)));
            } else {
                t.remove(qsizetype(from), qsizetype(to - from));
            }
            break;
        }
    }
}

}  // namespace

// The result can equal the input, and its size has no cap: one swap may add 70000 characters, so a
// caller with a fixed buffer must cut it.
QByteArray mutate(const QByteArray &input, const QList<QByteArray> &pieces, Random &random) {
    QByteArray out = input;
    // One to three steps usually, one to twelve in a fifth of the calls.
    const std::size_t count = 1 + random.below(random.chance(20) ? 12 : 3);
    for (std::size_t i = 0; i < count; ++i) mutateOnce(out, pieces, random);
    return out;
}

// Hashes the name (FNV-1a) into the run seed, so readers sharing a run seed start from different
// places. The index is multiplied by an odd number, so within one run and reader no two indexes
// share a seed.
std::uint64_t inputSeed(std::uint64_t runSeed, const char *reader, std::uint64_t index) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const char *c = reader; *c; ++c) h = (h ^ std::uint8_t(*c)) * 0x100000001B3ull;
    Random mix(runSeed ^ h);
    return mix.next() + index * 0x9E3779B97F4A7C15ull;
}

}  // namespace tolvu::fuzz
