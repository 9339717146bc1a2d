#pragma once
// A receive-only APRS-IS client: it connects over TCP, logs in with a callsign, the receive-only
// passcode -1 and a range filter around a centre, reads the server's TNC2 lines and decodes each
// into an APRS packet. It never sends packets of its own.
//
// The login line is the TCP reader's greeting, read from a shared box on every connection, so each
// reconnection logs in again with the current filter; a centre that moves beyond the filter's
// threshold updates the box (also while disconnected) and sends "#filter" on a live link. A line
// goes out as a keep-alive comment when nothing was sent for `keepaliveInterval` seconds (checked
// every 10 s of the clock). A refused login drops the session; the client logs in again 300 s
// later.
//
// Threads: the client's state lives on its own serial queue (the clock times its waits). Lines are
// read through a 64 KiB ISO Latin-1 line reader and handled on the TCP reader's thread: each is
// turned back into exactly the bytes received, decoded, passed through the packet hook (there, when
// set) and handed to the packet, event and invalid-line handlers through the QelMainThreadHandoff,
// in line order; a lagging consumer holds the socket back. The state and byte-count handlers are
// called by the TCP and counting readers on their thread. After stop() nothing more is reported.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/location.h"
#include "common/serial_queue.h"
#include "feeds/aprs/aprs_is_protocol.h"
#include "model/aprs/aprs_packet.h"
#include "sources/counting_reader.h"
#include "sources/data_reader.h"
#include "sources/line_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"
#include "sources/tcp_reader.h"

class QelAprsIsWaypointReader final : public QelWaypointReader {
 public:
  using Settings = QelAprsIsProtocol::Settings;
  using Event = QelAprsIsProtocol::Event;
  enum class Line { login, filter, keepalive };

  using PacketHandler = std::function<void(const QelAprsPacket&)>;
  using EventHandler = std::function<void(const Event&)>;
  using InvalidLineHandler = std::function<void(const std::string&)>;
  // Sees every decoded packet with its line (as Latin-1 text in UTF-8) on the TCP reader's thread;
  // what it gives goes to the packet handler, nothing drops the packet.
  using PacketHook =
      std::function<std::optional<QelAprsPacket>(QelAprsPacket packet, const std::string& line)>;

  struct Handlers {
    PacketHandler packet;
    EventHandler event;
    QelTcpReader::StateHandler state;
    QelCountingReader::CountHandler bytes;  // set: the session reads through a counting reader
    InvalidLineHandler invalidLine;
    PacketHook packetHook;
  };

  struct Options {
    double keepaliveInterval = 60;
    std::optional<QelLocation> centre;  // the first centre, when known
    std::shared_ptr<QelClock> clock;    // null: the system clock
    std::shared_ptr<QelMainThreadHandoff> handoff;  // null: a new one to the Qt main thread
    double retryDelayScale = 1;  // tests shorten the TCP reader's real back-off waits
  };

  static constexpr double kKeepaliveCheckInterval = 10;
  static constexpr double kRefusalWait = 300;

  // The box the TCP reader's greeting reads on every connection.
  class LoginLine {
   public:
    std::optional<std::string> value() const {
      std::lock_guard lock(mutex_);
      return value_;
    }
    void set(std::string line) {
      std::lock_guard lock(mutex_);
      value_ = std::move(line);
    }

   private:
    mutable std::mutex mutex_;
    std::optional<std::string> value_;
  };

  // What the client's queue holds at one moment (for tests and diagnostics).
  struct Snapshot {
    bool started = false;
    bool session = false;
    bool retryPending = false;
    std::optional<QelLocation> centre;
    std::optional<QelLocation> filterCentre;
    std::optional<std::string> loginLine;
    std::vector<Line> sent;  // the latest kMaxSentKept, oldest first
  };
  static constexpr size_t kMaxSentKept = 64;

  QelAprsIsWaypointReader(std::string host, uint16_t port, Settings settings, Handlers handlers,
                          Options options);
  QelAprsIsWaypointReader(std::string host, uint16_t port, Settings settings, Handlers handlers);
  ~QelAprsIsWaypointReader() override;

  QelAprsIsWaypointReader(const QelAprsIsWaypointReader&) = delete;
  QelAprsIsWaypointReader& operator=(const QelAprsIsWaypointReader&) = delete;

  // Starts a session around the centre, or reports WaitingForCentre without one. A second start()
  // does nothing.
  void start() override;
  // Cancels a pending retry and ends the session; the centres stay.
  void stop() override;
  // A new centre (absent: ignored), taken in the client's queue's turn: it starts the session
  // when the client waits for one, else re-sends the filter when the move calls for it.
  void updateCentre(const std::optional<QelLocation>& location);

  Snapshot snapshot();

  // The UTF-8 text of a Latin-1 line back into its bytes (a character beyond Latin-1 keeps its
  // UTF-8 bytes).
  static void latin1Bytes(std::string_view utf8, std::vector<uint8_t>& out);

 private:
  struct Session;
  struct Shared;

  // These run on the queue.
  void startSession();
  void stopSession();
  void send(Line line);
  void scheduleKeepalive(uint64_t generation);
  void handleRefusal(uint64_t generation);

  const std::string host_;
  const uint16_t port_;
  const Settings settings_;
  const double keepaliveInterval_;
  const double retryDelayScale_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  const std::shared_ptr<const Shared> shared_;  // the handlers, for the line handling
  const std::shared_ptr<LoginLine> loginLine_ = std::make_shared<LoginLine>();

  // Touched on the queue only.
  std::optional<QelLocation> centre_;
  std::optional<QelLocation> filterCentre_;
  std::unique_ptr<Session> session_;
  std::optional<QelSerialQueue::Scheduled> retry_;
  bool started_ = false;
  QelClock::TimePoint lastSent_;
  std::vector<Line> sent_;
  uint64_t generation_ = 0;

  QelReaderLifecycle lifecycle_;
  // Last, so it goes first: nothing it runs outlives the fields above.
  QelSerialQueue queue_;
};
