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
//
// A reader that can use a body only whole (a poll document, decoded once complete) gains nothing
// from a peer just over the floor, which would hold its request for hours; it names its body cap,
// and its request also fails once it has not completed by twice the time-out plus the time a
// steady kQelSteadyTransferBytesPerSecond body of the announced length (the cap when none is
// announced) takes. Downloads that are wanted however slowly they come name no cap.

#include <chrono>
#include <functional>

class QNetworkReply;

// Below this average since the start, a request whose time-out has passed fails.
inline constexpr long long kQelSlowestTransferBytesPerSecond = 1024;
// A body this fast always meets the bound of a request that names a body cap.
inline constexpr long long kQelSteadyTransferBytesPerSecond = 64 * 1024;

// Guards `reply` from now on with the idle time-out `timeout` and the floor above, and, when
// `wholeBodyCap` is positive, the bound of a body used only whole. When any of them fails it,
// `expired` is called and the reply is then aborted (its `finished` follows as for any abort);
// `expired` may delete the reply, which is then not aborted. Nothing happens once the reply has
// finished or gone; a time-out of zero or less guards nothing. Call it on the reply's thread right
// after the request is sent.
void qelGuardTransfer(QNetworkReply& reply, std::chrono::milliseconds timeout, std::function<void()> expired,
                      long long wholeBodyCap = 0);
