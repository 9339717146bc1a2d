#pragma once
// Hands the heap's free pages back to the system. The C library keeps what a burst freed (a flood
// of reports, the tracks it made, the lines it came in) in its arenas, where it counts as the
// process's memory until it happens to be used again: after a flood the application would stay
// at its peak. This asks for it to be returned, on a thread of its own and at most once every 20
// seconds (common/memory_release.h), so that whoever frees much at once pays nothing for it.
// Callers ask after a large drop in what they hold, not after every batch: under the C library a
// release costs a walk of the whole heap. The application runs on jemalloc (app/CMakeLists.txt),
// whose arenas are purged instead; the tests and benchmarks on the C library's allocator. With
// neither it does nothing.

// Any thread; returns at once. Requests while one waits are folded into it.
void qelReleaseFreeMemorySoon();

// Sets the C library's allocator up for this application, once at start-up, before the threads
// start. Blocks from 4 MiB up (a history batch's array, the queues of a burst) are mapped and
// unmapped on their own: left to itself the library raises that threshold to the largest block
// freed so far, so every later batch of that size would land in the heaps and stay there, in the
// heap of whichever thread freed it. Smaller blocks come from the heaps, where they are used
// again: each mapped block faults its pages in afresh, which for the lists of every decoded
// document or publication would cost more than making them. Fixing the threshold also fixes the
// heaps' own return of free memory, at 128 KiB: every ordinary free that left that much at a
// heap's end (a decoded document, a batch's items) would hand it back and the next use would fault
// each page in again. The heaps keep up to 8 MiB free at their end instead; what a large drop
// leaves goes back through qelReleaseFreeMemorySoon. On jemalloc, which serves blocks of every
// size from its arenas, a background thread gives back the pages that stayed unused for two
// seconds. Without either it does nothing.
void qelSetUpAllocator();
