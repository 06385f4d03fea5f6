#pragma once
// What the fuzzing prints when an input brings a reader down: the reader, the input's seed and
// the input itself in Base64, so that the run can be replayed. Kept ready before each input,
// because a crash or a sanitizer stop leaves no time to make it then.

#include <QByteArray>

#include <cstdint>

namespace tolvu::fuzz {

// From now on, a crash, a sanitizer's stop or an input read for longer than `stallSeconds`
// prints the current input.
void watchInputs(int stallSeconds);
// The input about to be read.
void setCurrentInput(const char *reader, std::uint64_t seed, const QByteArray &input);
void clearCurrentInput();

// The report line of one input (also what a failed check prints).
QByteArray describeInput(const char *reader, std::uint64_t seed, const QByteArray &input);

}  // namespace tolvu::fuzz
