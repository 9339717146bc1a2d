#pragma once
// One HTTP exchange with the maker's service: the request as the client builds it, the answer, the
// failure, a cancellation the caller can trigger, and the transport interface.
//
// A transport's send runs on the calling thread, which must run a Qt event loop; its completion is
// called exactly once on that thread, never before send returns.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

struct NembrelHttpRequest {
  QUrl url;
  QByteArray method = "GET";
  // In the order set; names compare without regard to letter case.
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  std::chrono::duration<double> timeout{12.0};
  std::optional<QByteArray> body;

  std::optional<QByteArray> header(const QByteArray& name) const;
  // Replaces a value under the same name (any letter case), else appends.
  void setHeader(const QByteArray& name, const QByteArray& value);
};

struct TransportResponse {
  qint64 status = 0;
  // Lower-case names.
  std::map<QByteArray, QByteArray> headers;
  QByteArray body;

  TransportResponse() = default;
  // Lower-cases the names; of names that differ only in case the first one met wins.
  TransportResponse(qint64 status, const std::vector<std::pair<QByteArray, QByteArray>>& headers, QByteArray body);

  std::optional<QByteArray> header(const QByteArray& name) const;

  bool operator==(const TransportResponse&) const = default;
};

// Why no answer came. `summary` is log-safe: an error type and code, never a description.
struct TransportFailure {
  enum class Kind { cancelled, timedOut, other };
  Kind kind = Kind::other;
  QString summary;
};

// Cancels one request, before or while it runs. Belongs to the calling thread.
class NembrelCancellation {
 public:
  static std::shared_ptr<NembrelCancellation> make() { return std::make_shared<NembrelCancellation>(); }

  bool isCancelled() const { return cancelled_; }
  void cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    if (auto handler = std::exchange(handler_, {})) handler();
  }
  // Called once on cancel (at once when already cancelled); the running exchange aborts through it.
  void onCancel(std::function<void()> handler) {
    if (cancelled_) {
      if (handler) handler();
      return;
    }
    handler_ = std::move(handler);
  }

 private:
  bool cancelled_ = false;
  std::function<void()> handler_;
};

class NembrelTransport {
 public:
  using Result = std::variant<TransportResponse, TransportFailure>;
  using Completion = std::function<void(Result)>;

  virtual ~NembrelTransport() = default;
  // `uploadFile` (a local path) is streamed as the body in place of the request's own.
  virtual void send(const NembrelHttpRequest& request, const std::optional<QString>& uploadFile,
                    std::shared_ptr<NembrelCancellation> cancellation, Completion done) = 0;
};
