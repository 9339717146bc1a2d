#pragma once
// The client of the maker's service: builds each request with the identity headers, sends it
// through its transport, logs it, classifies the status and decodes the answer. Nothing is retried.
//
// A copyable value; copies share the transport. Requests run on the calling thread (which must run
// a Qt event loop) and complete there, never before the call returns. While `isOnline` says no,
// every request fails at once with NembrelError::transport("offline") and logs nothing.
//
// Log lines (category "nembrel.transport") hold the method, the encoded path, status codes, byte
// counts, whole seconds and error summaries: never a header value, a body or a query.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "common/clock.h"
#include "common/json_value.h"
#include "nembrel/configuration.h"
#include "nembrel/nembrel_error.h"
#include "nembrel/nembrel_logger.h"
#include "nembrel/transport.h"

// The calling task gave up; no error of the service.
struct NembrelCancelled {
  bool operator==(const NembrelCancelled&) const = default;
};

template <class T>
using NembrelResult = std::variant<T, NembrelError, NembrelCancelled>;

// One request as an endpoint describes it.
struct NembrelRequestSpec {
  QString path{};  // relative to the service root, e.g. "devices/check-in"
  std::vector<std::pair<QString, std::optional<QString>>> query{};
  QByteArray method = "GET";
  std::optional<QString> bearer{};
  std::vector<std::pair<QByteArray, QByteArray>> extraHeaders{};
  std::optional<std::chrono::duration<double>> timeout{};
  std::optional<QelJsonValue> body{};
  std::optional<QString> uploadFile{};
};

struct NembrelClient {
  // An answer whose content does not matter: any JSON document.
  struct Empty {
    static std::optional<Empty> fromJson(const QelJsonValue&) { return Empty{}; }
    bool operator==(const Empty&) const = default;
  };

  NembrelConfiguration configuration;
  ClientIdentity identity;
  std::shared_ptr<NembrelTransport> transport;
  std::function<bool()> isOnline = [] { return true; };
  std::shared_ptr<QelClock> clock = QelSystemClock::shared();

  static const NembrelLogger& transportLogger();
  // The seven lower-case names an extra header never supplies.
  static const std::set<QByteArray>& reservedHeaderNames();

  QUrl endpointURL(const QString& path, const std::vector<std::pair<QString, std::optional<QString>>>& query = {}) const;
  NembrelHttpRequest makeRequest(const NembrelRequestSpec& spec) const;

  // Sends and hands back an answer of any status.
  void perform(const NembrelHttpRequest& request, const std::optional<QString>& uploadFile,
               std::shared_ptr<NembrelCancellation> cancellation,
               std::function<void(NembrelResult<TransportResponse>)> done) const;

  // Raw form: makeRequest, then perform.
  void send(const NembrelRequestSpec& spec, std::shared_ptr<NembrelCancellation> cancellation,
            std::function<void(NembrelResult<TransportResponse>)> done) const {
    perform(makeRequest(spec), spec.uploadFile, std::move(cancellation), std::move(done));
  }

  // Typed form: a status of 200 to 299 is decoded as T (T::fromJson), any other is refused.
  template <class T>
  void send(const NembrelRequestSpec& spec, std::shared_ptr<NembrelCancellation> cancellation,
            std::function<void(NembrelResult<T>)> done) const {
    const NembrelHttpRequest request = makeRequest(spec);
    perform(request, spec.uploadFile, std::move(cancellation),
            [request, done = std::move(done)](NembrelResult<TransportResponse> result) {
              if (auto* error = std::get_if<NembrelError>(&result)) return done(*error);
              if (std::holds_alternative<NembrelCancelled>(result)) return done(NembrelCancelled{});
              const TransportResponse& response = std::get<TransportResponse>(result);
              if (!isSuccess(request, response.status)) return done(NembrelError::status(int(response.status)));
              done(decodeAnswer<T>(response.status, response.body, request));
            });
  }

  template <class T>
  static NembrelResult<T> decodeAnswer(qint64 status, const QByteArray& body, const NembrelHttpRequest& request) {
    if (const auto json = QelJsonValue::parse(std::string_view(body.constData(), size_t(body.size()))))
      if (auto value = T::fromJson(*json)) return std::move(*value);
    logUnreadable(status, body.size(), request);
    return NembrelError::invalidResponse();
  }

 private:
  // True for 2xx; otherwise logs the refusal.
  static bool isSuccess(const NembrelHttpRequest& request, qint64 status);
  static void logUnreadable(qint64 status, qsizetype bytes, const NembrelHttpRequest& request);
};
