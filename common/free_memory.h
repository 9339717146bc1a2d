#pragma once
// Hands the heap's free pages back to the system. The C library keeps what a burst freed (a flood
// of reports, the tracks it made, the lines it came in) in its arenas, where it counts as the
// process's memory until it happens to be used again: after a flood the application would stay
// at its peak. This asks for it to be returned, on a thread of its own, so that whoever frees much
// at once pays nothing for it. Without the GNU C library it does nothing.

// Any thread; returns at once. Requests while one runs are folded into it.
void qelReleaseFreeMemorySoon();

// Sets the C library's allocator up for this application, once at start-up, before the threads
// start: blocks from 256 KiB up (a history batch, the queues of a burst, a publication's lists)
// are mapped and unmapped on their own. Left to itself the library raises that threshold to the
// largest block freed so far, so every later batch of that size lands in the heaps and stays
// there, in the heap of whichever thread freed it. Without the GNU C library it does nothing.
void qelSetUpAllocator();
