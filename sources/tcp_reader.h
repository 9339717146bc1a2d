#pragma once
// The byte source for everything read over TCP: a receiver box's feed ports and administration
// port, and the internet feeds that are TCP streams. Once started it keeps a connection up until
// stopped: it connects, reads until the connection ends, and tries again after a growing pause
// (min(0.5 × 2^max(n − 1, 0), 10) s after the n-th failed attempt in a row, 0.5 s after a connection
// that had worked), alternating with a fallback port after failed attempts when it has one.
//
// Threads: each reader runs a QThread of its own with its own event loop and QTcpSocket. The data
// handler and the state callback are called there, one at a time, in order. The socket's read
// buffer is bounded and the data handler is called synchronously, so while the handler blocks
// nothing more is read and TCP flow control holds the peer back.
//
// Connections get TCP keep-alive (idle 30 s, interval 10 s, 3 probes). Once connected, a watch
// (QelTcpConnectionWatch) checks every few seconds that the connection's local address still sits
// on an interface that is up; a path that stays gone for 10 s ends the connection with "The network
// connection was lost". Linux reports no "better path", so only viability is watched. Qt reports a
// connection reset by the peer as the end of the stream, so it is retried like one (0.5 s, no
// `failed` report).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "sources/data_reader.h"

class QelTcpReader final : public QelDataReader {
 public:
  struct State {
    enum class Kind { waitingToRetry, failed, idle, connecting, connected, closed };
    Kind kind = Kind::idle;
    double seconds = 0;       // waitingToRetry: the pause before the next attempt
    int64_t attempt = 0;      // waitingToRetry: failed attempts in a row (0 after a working one)
    std::string message;      // failed: why

    static State waitingToRetry(double seconds, int64_t attempt) {
      return {Kind::waitingToRetry, seconds, attempt, {}};
    }
    static State failed(std::string message) { return {Kind::failed, 0, 0, std::move(message)}; }
    static State idle() { return {Kind::idle, 0, 0, {}}; }
    static State connecting() { return {Kind::connecting, 0, 0, {}}; }
    static State connected() { return {Kind::connected, 0, 0, {}}; }
    static State closed() { return {Kind::closed, 0, 0, {}}; }

    // For logs and test output: "waitingToRetry(0.5, 1)", "failed(Connection refused)", "idle", ...
    std::string description() const;

    friend bool operator==(const State&, const State&) = default;
  };

  // Thrown by send() when there is no connection to write to.
  class SendError : public std::runtime_error {
   public:
    enum class Kind { notConnected };
    explicit SendError(Kind kind) : std::runtime_error("notConnected"), kind_(kind) {}
    Kind kind() const { return kind_; }

   private:
    Kind kind_;
  };

  using StateHandler = std::function<void(const State&)>;
  // Bytes to send first on every new connection (the APRS-IS login), or nothing.
  using Greeting = std::function<std::optional<std::string>()>;

  static constexpr double kInitialBackoff = 0.5;
  static constexpr double kMaxBackoff = 10;
  static constexpr double kNotViableLimit = 10;
  static constexpr int64_t kMaxChunk = 65'536;

  // `host` is a name or an address. `clock` times the connection watch.
  QelTcpReader(std::string host, uint16_t port, std::optional<uint16_t> fallbackPort = std::nullopt,
               Greeting greeting = {}, StateHandler onState = {},
               std::shared_ptr<QelClock> clock = QelSystemClock::shared());
  // Stops the reader when it runs.
  ~QelTcpReader() override;

  QelTcpReader(const QelTcpReader&) = delete;
  QelTcpReader& operator=(const QelTcpReader&) = delete;

  void setOnData(DataHandler handler) override;
  // Called once a connection that worked has ended, after its last chunk (not for attempts that
  // never connected, and not at stop()). Cleared by stop(), like the data handler.
  void setOnStreamEnd(StreamEndHandler handler) override;
  // Starts the connection loop and returns at once; reports `idle`, then `connecting`. While the
  // loop runs a further start() does nothing, so there is never a second loop. Not to be called
  // from the reader's own callbacks.
  void start() override;
  // Ends the loop and the connection and returns when the reader's thread has ended; reports
  // `closed` last. Clears the data and stream-end handlers. From the reader's own callbacks it
  // returns at once and the thread ends when the callback returns.
  void stop() override;
  // Writes the bytes on the current connection (also one still connecting: they follow the
  // greeting once it is up). Throws SendError(notConnected) before the first attempt, after stop()
  // and between a connection's end and the next attempt. From the reader's own thread the bytes are
  // written at once and a failed write throws; from any other thread they are queued to the
  // reader's thread without waiting for it (so a caller never waits on a reader whose handler waits
  // on the caller), and a failed write ends the connection like any other socket error.
  void send(std::string_view bytes) override;

  // The pause after the n-th failed attempt in a row (n = 0: after a connection that had worked).
  static double backoffDelay(int64_t attempt);

  // Tests shorten the real back-off waits by this factor; the reported seconds stay as they are.
  // Takes effect at the next start().
  void setRetryDelayScale(double scale);

  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }
  std::optional<uint16_t> fallbackPort() const { return fallbackPort_; }

 private:
  struct Shared;
  class Thread;

  const std::string host_;
  const uint16_t port_;
  const std::optional<uint16_t> fallbackPort_;
  const Greeting greeting_;
  const StateHandler onState_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<Shared> shared_;
  double retryDelayScale_ = 1;

  std::mutex lifecycle_;           // serialises start() and stop()
  std::mutex threadMutex_;         // guards thread_ for send()
  std::shared_ptr<Thread> thread_;
};

// Turns TCP keep-alive on for a socket: SO_KEEPALIVE, TCP_KEEPIDLE 30 s, TCP_KEEPINTVL 10 s,
// TCP_KEEPCNT 3. False when the descriptor refuses one of them.
bool qelEnableTcpKeepAlive(intptr_t descriptor);
