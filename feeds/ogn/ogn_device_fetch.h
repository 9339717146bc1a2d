#pragma once
// The OGN device database's HTTPS transport over QNetworkAccessManager, in both of the database's
// forms. Each request gets a client of its own with no cache and no cookies; the request's
// time-out ends it (common/qt/transfer_guard.h), and so does its `cancelled` flag (looked at every
// 50 ms), as a cancellation whatever had arrived. Only a transfer that ended well is answered: one
// that ended in a transport error (a body short of its Content-Length, a lost connection) fails,
// whatever status came first. Linux gives no per-request say over metered paths, so
// `allowsExpensive` is not used.

#include <functional>

#include "feeds/ogn/decoders/ogn_device_database.h"

// Answers on the calling thread's event loop: `done` runs there once the reply has ended. The
// calling thread must run an event loop (the main thread does).
void qelOgnDeviceFetchAsync(const QelOgnDeviceDatabase::Request& request,
                            std::function<void(QelOgnDeviceDatabase::Response)> done);

// Answers synchronously, running an event loop of its own meanwhile: for a thread of the
// database's own (the refresh), never the main thread.
QelOgnDeviceDatabase::Response qelOgnDeviceFetch(const QelOgnDeviceDatabase::Request& request);
