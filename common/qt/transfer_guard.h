#pragma once
// The time-outs of one HTTP exchange; every request the application makes goes through this guard.
//
// A request's time-out is an idle time-out: when neither a byte of the body (in either direction)
// nor the response's head has come for that long, the request fails. An idle time-out alone lets a
// peer that sends a byte now and then hold a request for ever, and a deadline for the whole
// exchange fails a large body on an ordinary link; so, in addition, once the time-out has passed a
// request fails as soon as it has averaged less than kQelSlowestTransferBytesPerSecond since it
// began. A peer that trickles thus fails within about twice the time-out, and a body that arrives
// steadily at 64 KiB/s or more always completes, whatever its size.

#include <chrono>
#include <functional>

class QNetworkReply;

// Below this average since the start, a request whose time-out has passed fails.
inline constexpr long long kQelSlowestTransferBytesPerSecond = 1024;

// Guards `reply` from now on with the idle time-out `timeout` and the floor above. When either
// fails it, `expired` is called and the reply is then aborted (its `finished` follows as for any
// abort). Nothing happens once the reply has finished or gone; a time-out of zero or less guards
// nothing. Call it on the reply's thread right after the request is sent.
void qelGuardTransfer(QNetworkReply& reply, std::chrono::milliseconds timeout, std::function<void()> expired);
