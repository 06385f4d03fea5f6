#pragma once
// Mutations of answer texts for the readers' fuzzing, driven by one seed so that an input is
// made again from its seed alone: byte flips, insertions, deletions, truncations, splices of
// other answers, values swapped for edge values (numbers, escapes, UTF-8, deep nesting).

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace tolvu::fuzz {

// A small, fast generator (SplitMix64): the same seed gives the same inputs on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // 0 … bound-1 (0 when bound is 0).
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : std::size_t(next() % bound); }
    bool chance(unsigned percent) { return below(100) < percent; }

private:
    std::uint64_t state_;
};

// Texts put in place of values and bytes: edge numbers, escapes, broken UTF-8, deep nesting.
const QList<QByteArray> &edgeValues();

// `input` changed by one to a few mutations; `pieces` are other texts to splice from.
QByteArray mutate(const QByteArray &input, const QList<QByteArray> &pieces, Random &random);

// The seed of one input: a run's seed, the reader's name and the input's number mixed.
std::uint64_t inputSeed(std::uint64_t runSeed, const char *reader, std::uint64_t index);

}  // namespace tolvu::fuzz
