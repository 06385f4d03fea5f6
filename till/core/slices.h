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

// Runs slice(0), ..., slice(slices - 1), each on a thread of its own where one can be had, one
// on the calling thread; returns when all are done. slice must not throw.
void runSlices(int slices, const std::function<void(int)> &slice);

// Runs piece(p, worker) for p in 0 .. pieces - 1, taken in order by at most `workers` threads
// (the calling thread is worker 0), so that a thread slowed down takes fewer pieces; each worker
// number stands for one thread for the whole call. Returns when all are done. piece must not
// throw.
void runPieces(int pieces, int workers, const std::function<void(int piece, int worker)> &piece);

// Runs work() on the calling thread with nothing inside it cut into slices: what a piece of
// work costs on one thread.
void runUnsliced(const std::function<void()> &work);

// Hands work() to a thread kept for work nobody waits for (freeing a big model just let go), done
// there one piece after another with nothing inside it cut into slices; runs it here instead when
// no such thread can be had or some pieces wait already (what waits stays bounded). The process
// waits for what was handed over before it ends.
void runLater(std::function<void()> work);

// Returns once all that runLater took so far is done.
void waitForLater();

// The items [first, end) of slice s of `slices` over `items` items: consecutive, near equal.
inline qsizetype sliceStart(qsizetype items, int s, int slices) { return items * s / slices; }

}  // namespace tolvu
