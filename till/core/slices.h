#pragma once
// Cutting a big piece of work (reading a long list, indexing a menu) into slices of consecutive
// items that run on several threads at once.

#include <QtGlobal>

#include <cstddef>
#include <functional>

namespace tolvu {

// How many slices work on `items` items, `bytes` of text in all, is cut into: one for each
// quarter megabyte, at most four and at most the processor's threads; one inside a slice (no
// threads within threads).
int sliceCount(std::size_t bytes, qsizetype items);

// Runs slice(0), ..., slice(slices - 1): the first on the calling thread, each other one on a
// thread of its own (or on the calling thread when no thread can be had); returns when all are
// done. slice must not throw.
void runSlices(int slices, const std::function<void(int)> &slice);

// Runs work() on the calling thread with nothing inside it cut into slices: what a piece of
// work costs on one thread.
void runUnsliced(const std::function<void()> &work);

// The items [first, end) of slice s of `slices` over `items` items: consecutive, near equal.
inline qsizetype sliceStart(qsizetype items, int s, int slices) { return items * s / slices; }

}  // namespace tolvu
