#pragma once
// A deadline for a whole HTTP exchange. Qt's transfer timeout starts again with every byte, so a
// server that sends one byte a second would hold a request for ever; this one counts from the
// moment it is set, however steadily bytes arrive.

#include <chrono>
#include <functional>

class QNetworkReply;

// Once `total` has passed, a reply that has not finished gets `expired` called and is then aborted
// (its `finished` follows as for any abort). Nothing happens once the reply has finished or gone.
// Runs on the reply's thread.
void qelAbortAtDeadline(QNetworkReply& reply, std::chrono::milliseconds total, std::function<void()> expired);
