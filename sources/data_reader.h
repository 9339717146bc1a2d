#pragma once
// The two protocols that join a transport to its decoder.
//
// A byte source (`QelDataReader`) runs on a thread of its own and calls its data handler there,
// once per received chunk, in order of arrival, never two calls at once. A source that reconnects
// also says, on that thread, when a connection's stream has ended: its last chunk has been handed
// on, and whatever it left unfinished (a line cut off by the close) will never be completed, since
// the next connection's bytes start afresh. The handler runs
// synchronously: while a decoder behind it is busy, or waits because the main thread lags, the
// source reads nothing more from its transport, so TCP flow control holds the peer back and no
// queue between the socket and the decoder grows without bound.
//
// A decoder (`QelWaypointReader`) sits on one byte source and reports what it decodes through
// callbacks of its own; nothing is reported after `stop()` returns.

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class QelDataReaderSendError : public std::runtime_error {
 public:
  enum class Kind { unsupported };
  explicit QelDataReaderSendError(Kind kind) : std::runtime_error("unsupported"), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class QelDataReader {
 public:
  // One received chunk; the bytes are valid only during the call.
  using DataHandler = std::function<void(std::string_view chunk)>;
  // The end of one connection's stream.
  using StreamEndHandler = std::function<void()>;

  virtual ~QelDataReader() = default;

  // A non-empty handler replaces the previous one; an empty one removes it.
  virtual void setOnData(DataHandler handler) = 0;
  // Likewise for the end of a stream. Sources without connections never call it and keep none.
  virtual void setOnStreamEnd(StreamEndHandler handler) { (void)handler; }
  // Returns as soon as the source is under way; connecting and reading go on on its own thread.
  virtual void start() = 0;
  // Stops the source and returns when its work has ended; no handler call follows.
  virtual void stop() = 0;
  // Writes bytes to the peer; throws on failure. Sources without a send throw `unsupported`.
  virtual void send(std::string_view bytes) {
    (void)bytes;
    throw QelDataReaderSendError(QelDataReaderSendError::Kind::unsupported);
  }

  // How a write ended: nothing once written, else why it failed.
  using SendDone = std::function<void(std::optional<std::string> failure)>;
  // Writes bytes and tells `done` how the write ended. A source whose send() knows the outcome
  // when it returns answers before returning; one that relays the bytes on (a Bluetooth bridge)
  // answers on its own thread once the relay has.
  virtual void sendReporting(std::string_view bytes, SendDone done) {
    std::optional<std::string> failure;
    try {
      send(bytes);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    if (done) done(std::move(failure));
  }
};

class QelWaypointReader {
 public:
  virtual ~QelWaypointReader() = default;
  // Creates the decoder's line reader and starts the byte source.
  virtual void start() = 0;
  // Stops the byte source; returns when nothing more will be reported.
  virtual void stop() = 0;
};
