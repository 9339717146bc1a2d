#pragma once
// The byte source of internet sources read by HTTP polling (readsb-compatible aircraft APIs,
// GTFS-Realtime feeds). Instead of a stream it hands one whole document per successful poll to its
// data handler. It decides when to poll from the schedule and the stored poll state (poll_schedule.h),
// sends conditional GET requests, honours the server's rate-limit and Retry-After headers, backs off
// after failures, pauses while the network, the user's settings or the daily budget stand in the
// way, and reports what it does through its state callback.
//
// Each run has a thread of its own whose event loop holds the QNetworkAccessManager; the data,
// state and budget handlers are called synchronously there, one at a time, and must return
// quickly. Waits follow the injected clock, so a test moves time with a QelManualClock. start()
// and stop() may be called from any thread except the reader's own (not from its handlers).
//
// A body is held whole until it is handed on, so its size is capped (Setup::maxBodyBytes): a
// response that says or turns out to be larger is aborted as soon as that is known, and the poll
// fails like any other.

#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/internet_conditions.h"
#include "common/network_path_snapshot.h"
#include "common/uuid.h"
#include "sources/data_reader.h"
#include "sources/poll_schedule.h"
#include "sources/poll_state.h"
#include "sources/poll_state_store.h"

class QelHttpPollReader final : public QelDataReader {
 public:
  // What the request builder gives before each poll: a request to send, or the reason why none can
  // be built now (shown as the status and asked again 5 s later; it never counts as a request).
  class Request {
   public:
    static Request ready(QNetworkRequest request) { return Request(std::move(request), {}); }
    static Request waiting(std::string reason) { return Request(std::nullopt, std::move(reason)); }

    bool isReady() const { return request_.has_value(); }
    // The request when ready, else nullptr.
    const QNetworkRequest* request() const { return request_ ? &*request_ : nullptr; }
    const std::string& reason() const { return reason_; }

   private:
    Request(std::optional<QNetworkRequest> request, std::string reason)
        : request_(std::move(request)), reason_(std::move(reason)) {}
    std::optional<QNetworkRequest> request_;
    std::string reason_;
  };

  // What the reader reports.
  struct State {
    enum class Kind {
      // After a failed poll: the back-off delay in `seconds` and the failure text in `message`.
      waitingToRetry,
      // A due poll is held back; `text` says why.
      paused,
      // A poll failed; `text` says how. Always followed by waitingToRetry.
      failed,
      // Once, when the poll loop begins.
      idle,
      // A request is about to be sent.
      polling,
      // A 2xx or 304 response arrived.
      connected,
      // The reader has stopped; always the last report.
      closed,
    };

    Kind kind = Kind::idle;
    double seconds = 0;
    std::optional<std::string> message;
    std::string text;

    static State waitingToRetry(double seconds, std::optional<std::string> message) {
      return State{Kind::waitingToRetry, seconds, std::move(message), {}};
    }
    static State paused(std::string text) { return State{Kind::paused, 0, {}, std::move(text)}; }
    static State failed(std::string text) { return State{Kind::failed, 0, {}, std::move(text)}; }
    static State idle() { return State{Kind::idle, 0, {}, {}}; }
    static State polling() { return State{Kind::polling, 0, {}, {}}; }
    static State connected() { return State{Kind::connected, 0, {}, {}}; }
    static State closed() { return State{Kind::closed, 0, {}, {}}; }

    friend bool operator==(const State&, const State&) = default;
  };

  using MakeRequest = std::function<Request()>;
  using StateHandler = std::function<void(const State&)>;
  using BudgetHandler = std::function<void(const QelPollState&)>;
  // Every HTTP response, before it is handled.
  using ResponseHandler = std::function<void(const QNetworkReply&)>;

  static constexpr int64_t kDefaultMaxBodyBytes = int64_t(32) * 1024 * 1024;

  struct Setup {
    // Builds the request of each poll; called on the reader's thread.
    MakeRequest makeRequest;
    QelPollSchedule schedule;
    // The source's identifier: whether the history records it changes the interval.
    std::optional<QelUuid> configId;
    // Null: the shared network path.
    std::shared_ptr<QelNetworkPathProviding> path;
    // Null: the shared internet conditions.
    std::shared_ptr<QelInternetConditions> conditions;
    // Where the source's poll state lives; required.
    std::shared_ptr<QelPollStateStore> store;
    StateHandler onState;
    // The poll state after every request, failed ones included.
    BudgetHandler onBudget;
    ResponseHandler onResponse;
    // Null: the system clock.
    std::shared_ptr<QelClock> clock;
    // The largest body read; raised by reader types whose documents are known to be larger.
    int64_t maxBodyBytes = kDefaultMaxBodyBytes;
    // The request's time-out (see `timeout`); it fails with "Timed out".
    double timeoutSeconds = timeout;
  };

  // Seconds without a byte after which a request fails; once they have passed, it also fails while
  // it has averaged too little since its start (common/qt/transfer_guard.h), so a server that
  // trickles its answer cannot hold the poll (and every later one) for ever. A poll also fails
  // once it has not completed by twice this plus what a steady 64 KiB/s body of its announced
  // length (maxBodyBytes when none is announced) takes: a document used only whole is no use
  // hours later.
  static constexpr double timeout = 20;
  // Back-off after failures in a row: initialBackoff, doubling, up to maxBackoff.
  static constexpr double initialBackoff = 5;
  static constexpr double maxBackoff = 300;

  // A new reader is closed; nothing happens before start().
  explicit QelHttpPollReader(Setup setup);
  // Ends a run still going without reporting.
  ~QelHttpPollReader() override;

  QelHttpPollReader(const QelHttpPollReader&) = delete;
  QelHttpPollReader& operator=(const QelHttpPollReader&) = delete;

  void setOnData(DataHandler handler) override;
  // Opens a run: a new thread and network session, no failures counted, no back-off, and a first
  // poll as soon as the pause decision allows. Does nothing while a run is going.
  void start() override;
  // Ends the run (a request in flight is cancelled; its count stays and is handed to the budget
  // handler), waits for it, removes the data handler and reports `closed`.
  void stop() override;

  // Applies a response's rate-limit headers (the value of "x-ratelimit-remaining", or when absent
  // "ratelimit-remaining"; likewise for "-reset") to the state: an unusable remaining count changes
  // nothing; a usable one is stored with the reset time (unset without a usable reset), and a count
  // below `reserve` with a reset more than 60 s away holds polling until then, for at most a day.
  static void applyRateLimits(std::optional<std::string_view> remaining,
                              std::optional<std::string_view> reset, QelDate now, int64_t reserve,
                              QelPollState& state);
  // How long a 429 or 503 response holds polling: its Retry-After (seconds or an HTTP date), else
  // until the stored rate-limit reset (at least 1 s), else 60 s; never more than a day.
  static double serverHoldSeconds(std::optional<std::string_view> retryAfter, const QelPollState& state,
                                  QelDate now);
  // The short status text of a transport error; errors without one give their own description.
  static std::string errorText(QNetworkReply::NetworkError error, const QString& description);
  // The back-off after `failures` failed polls in a row: 5, 10, 20, ... s, at most 300 s.
  static double backoffDelay(int failures);
  // The failure text of a body past `maxBytes`: "Server sent more than 32 MB; stopped reading".
  static std::string bodyTooLargeText(int64_t maxBytes);

 private:
  struct Run;

  void report(const State& state) const;
  void deliver(std::string_view body) const;
  // Ends the current run, if any, and waits for its thread.
  void endRun();

  const Setup setup;
  std::mutex lifecycleMutex;
  std::unique_ptr<Run> run;  // guarded by lifecycleMutex
  mutable std::mutex dataMutex;
  DataHandler onData;  // guarded by dataMutex
};
