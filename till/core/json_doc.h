#pragma once
// The parsed document behind json::Value, for the files that make one (json_value.cpp, and
// json_pieces.cpp for a big text parsed on several threads).

#include "till/core/json_tape.h"

#include <QByteArray>
#include <QString>

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tolvu::json {

namespace detail {
// The tape and texts of a text parsed in pieces, put together in buffers of its own.
struct Joined {
    std::unique_ptr<std::uint64_t[]> tape;
    std::size_t tapeCapacity = 0;  // words
    std::unique_ptr<unsigned char[]> strings;
    std::size_t stringsCapacity = 0;  // bytes
};
}  // namespace detail

// The parsed document, walked on simdjson's tape (its documented layout: one 64-bit word per
// value, the kind in the top byte; numbers take a second word; an object or array start holds the
// index just past its end; a text holds its offset in the string buffer, where a 32-bit length
// and the bytes stand).
struct detail::Doc : detail::DocBase {
    simdjson::dom::document document;
    std::unique_ptr<Joined> joined;  // instead of the document, for a text parsed in pieces

    template <typename T>
    T number(std::size_t i) const {
        T out;
        std::memcpy(&out, &tape[i + 1], sizeof out);
        return out;
    }
    // How many elements (members) a container holds; the count on the tape saturates.
    std::size_t count(std::size_t i) const {
        const std::size_t counted = (tape[i] >> 32) & simdjson::internal::JSON_COUNT_MASK;
        if (counted < simdjson::internal::JSON_COUNT_MASK) return counted;
        std::size_t n = 0;
        const std::size_t end = after(i) - 1;
        for (std::size_t at = i + 1; at < end; at = after(at)) ++n;
        return kind(i) == '{' ? n / 2 : n;
    }

    // Texts made already, by their bytes: codes, names and statuses repeat all over a menu, ids
    // mostly do not. A slot per hash, so that the cache stays small enough to sit in the
    // processor's cache; a text is let in only when its hash was seen before, so that a text met
    // once costs no more than its copy, and it takes over a slot only from a text that was not
    // asked for since the slot last met a newcomer (letting go of a text is an atomic step on
    // memory that is cold by then, and the texts asked for most stay). The slots' hashes stand
    // apart, densely, so that a probe that misses touches no slot; a slot holds the first bytes
    // beside the text, so that a hit on a short text reads one more cache line; the rest are
    // compared where the kept text stands in the string buffer.
    static constexpr std::size_t kTextMax = 96;  // longer texts (descriptions) rarely repeat
    static constexpr std::size_t kHead = 16;
    struct Made {
        QString text;
        std::uint32_t length = 0;
        const char *bytes = nullptr;  // the kept text in the string buffer
        std::uint32_t asked = 0;      // since the slot last met a newcomer
        char head[kHead];
    };
    mutable std::unique_ptr<Made[]> made;
    mutable std::unique_ptr<std::uint32_t[]> madeHash;  // of each slot's text
    mutable std::unique_ptr<std::uint32_t[]> seen;  // hashes met, four slots for each of made's
    mutable std::size_t madeMask = 0;
    std::size_t textSize = 0;  // of the parsed text: it sizes the cache
    // Set for another thread's handle on a document: it reads the owner's tape and strings, and
    // has its own count and cache.
    const Doc *owner = nullptr;

    QString shared(std::string_view bytes) const;
};


namespace detail {
// A big text parsed in pieces on several threads, when it can be cut so; nothing when it cannot,
// or when a piece is not JSON (the whole text is then parsed at once, which tells the failure).
std::unique_ptr<Doc> parseInPieces(const QByteArray &text);
// Keeps the buffers of a dropped document parsed in pieces for the next one (a few at most).
void keepJoined(std::unique_ptr<Joined> joined);
// How many texts were parsed in pieces so far.
int textsParsedInPieces();
// What the buffers kept for the next text parsed in pieces can hold, together.
std::size_t piecesKeptBytes();
// Frees the kept buffers made for texts past `textFrom`.
void letGoPiecesOf(std::size_t textFrom);
}  // namespace detail

}  // namespace tolvu::json
