#pragma once
// The tape of a parsed document as values read it; the parsed document itself stands in
// json_doc.h, for the files that make one.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tolvu::json {

namespace detail {
struct Doc;
// What a value holds of its document: the count of values that share it, and simdjson's tape
// (its documented layout: one 64-bit word per value, the kind in the top byte; numbers take a
// second word; an object or array start holds the index just past its end; a text holds its
// offset in the string buffer, where a 32-bit length and the bytes stand). Inline, as a big
// read looks members up millions of times.
struct DocBase {
    mutable std::size_t values = 0;
    const std::uint64_t *tape = nullptr;
    const unsigned char *strings = nullptr;

    static constexpr std::uint64_t kPayload = 0x00FFFFFFFFFFFFFFull;
    char kind(std::size_t i) const { return char(tape[i] >> 56); }
    // The index just past the value at i.
    std::size_t after(std::size_t i) const {
        switch (kind(i)) {
            case '{':
            case '[':
                return std::uint32_t(tape[i]);
            case 'l':
            case 'u':
            case 'd':
                return i + 2;
            default:
                return i + 1;
        }
    }
    std::string_view string(std::size_t i) const {
        const unsigned char *at = strings + (tape[i] & kPayload);
        std::uint32_t length;
        std::memcpy(&length, at, sizeof length);
        return {reinterpret_cast<const char *>(at + sizeof length), length};
    }
    // The first eight bytes of the text at i (zeros past its end) and its length. The string
    // buffer has room behind its last text, so eight bytes can always be read.
    std::uint64_t head(std::size_t i, std::uint32_t &length) const {
        const unsigned char *at = strings + (tape[i] & kPayload);
        std::memcpy(&length, at, sizeof length);
        std::uint64_t word;
        std::memcpy(&word, at + sizeof length, sizeof word);
        return length >= 8 ? word : word & ((std::uint64_t(1) << (8 * length)) - 1);
    }
    // Whether the text at i is `key`: the length, then the first byte, before the rest.
    bool textIs(std::size_t i, std::string_view key) const {
        const unsigned char *at = strings + (tape[i] & kPayload);
        std::uint32_t length;
        std::memcpy(&length, at, sizeof length);
        if (length != key.size()) return false;
        if (length == 0) return true;
        const auto *bytes = reinterpret_cast<const char *>(at + sizeof length);
        return bytes[0] == key[0] && std::memcmp(bytes + 1, key.data() + 1, length - 1) == 0;
    }
};
}  // namespace detail

}  // namespace tolvu::json
