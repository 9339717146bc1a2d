#pragma once
// The OGN device database's HTTPS transport over QNetworkAccessManager: one request at a time,
// answered synchronously on the calling thread, which must not be the main thread (the request
// runs in an event loop of the caller's own). No cache and no cookies; the request's time-out
// ends it. Linux gives no per-request say over metered paths, so `allowsExpensive` is not used.

#include "feeds/ogn/decoders/ogn_device_database.h"

QelOgnDeviceDatabase::Response qelOgnDeviceFetch(const QelOgnDeviceDatabase::Request& request);
