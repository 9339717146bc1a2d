#pragma once
// The transport over QtNetwork. Every request gets its own network access manager, so no
// connection, cookie, cache or credential carries over; redirects are never followed (the 3xx
// answer is the result, and a bearer token never reaches the redirect target); the request's
// time-out is the idle time-out of common/qt/transfer_guard.h and also bounds the whole exchange,
// an upload's by resourceTimeout of its file instead.

#include <chrono>

#include "nembrel/transport.h"

class NetworkTransport final : public NembrelTransport {
 public:
  // One second for every 32 KiB of the file, at least 60 s; 60 s when the size cannot be read.
  static std::chrono::seconds resourceTimeout(const QString& file);

  void send(const NembrelHttpRequest& request, const std::optional<QString>& uploadFile,
            std::shared_ptr<NembrelCancellation> cancellation, Completion done) override;
};
