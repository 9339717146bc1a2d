#pragma once
// Hands the heap's free pages back to the system. The C library keeps what a burst freed (a flood
// of reports, the tracks it made, the lines it came in) in its arenas, where it counts as the
// process's memory until it happens to be used again: after a flood the application would stay
// at its peak. This asks for it to be returned, on a thread of its own, so that whoever frees much
// at once pays nothing for it. Without the GNU C library it does nothing.

// Any thread; returns at once. Requests while one runs are folded into it.
void qelReleaseFreeMemorySoon();
