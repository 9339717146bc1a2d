#pragma once
// Reads a receiver box's Remote ID sniffer feed (over TCP or the box's Bluetooth bridge): one JSON
// line per received transmission or hello (QelRemoteIdSniffer). Frames go through the reader's own
// assembler, which ticks once a second of the clock to release held messages and forget silent
// transmitters.
//
// Lines are cut and decoded on the byte source's thread; the assembler lives on the ticker's queue,
// where each line's frame is assembled between two ticks and every report is handed over, so
// reports reach the main thread in the order the assembler made them. The line thread waits for
// its line's turn on the queue: no lock is ever held while the hand-over waits for a lagging main
// thread. Waypoints, invalid lines (exactly as received) and hellos reach the callbacks on the
// main thread through a QelMainThreadHandoff. A blank line is no report; a
// repeated transmission is dropped silently; a frame whose payload holds no message is an invalid
// line. stop() forgets every transmitter and the last hello: after a restart a drone waits for its
// identity again.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "feeds/bluetooth/decoders/remote_id_assembler.h"
#include "feeds/bluetooth/decoders/remote_id_sniffer.h"
#include "feeds/bluetooth/remote_id_ticker.h"
#include "model/records/remote_id_receiver_info.h"
#include "model/waypoint.h"
#include "sources/data_reader.h"
#include "sources/line_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"

class QelRemoteIdWaypointReader final : public QelWaypointReader {
 public:
  using WaypointHandler = std::function<void(const QelWaypoint&)>;
  using InvalidLineHandler = std::function<void(const std::string&)>;
  using HelloHandler = std::function<void(const QelRemoteIdReceiverInfo&)>;

  // Seconds between two ticks of the assembler.
  static constexpr double kTickInterval = 1.0;

  // `sourceName` marks every frame (heardBy); `handoff` null: one of its own to the main thread.
  QelRemoteIdWaypointReader(WaypointHandler onWaypoint, InvalidLineHandler onInvalidLine,
                            HelloHandler onHello, std::string sourceName,
                            QelRemoteIdAssembler::Settings settings,
                            std::shared_ptr<QelDataReader> dataReader,
                            std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                            std::shared_ptr<QelMainThreadHandoff> handoff = nullptr);
  ~QelRemoteIdWaypointReader() override;

  QelRemoteIdWaypointReader(const QelRemoteIdWaypointReader&) = delete;
  QelRemoteIdWaypointReader& operator=(const QelRemoteIdWaypointReader&) = delete;

  // Makes the line reader (2 MiB, UTF-8), starts the ticks and the byte source; nothing while
  // running.
  void start() override;
  // Stops the byte source and the ticks; no callback runs once this returns.
  void stop() override;

  const std::shared_ptr<QelDataReader>& dataReader() const { return dataReader_; }
  // The last hello since start (any thread).
  std::optional<QelRemoteIdReceiverInfo> receiverInfo() const;

 private:
  // On the byte source's thread.
  void handleLine(std::string_view line);
  // On the ticker's queue: a decoded line's reports, and the ticks'.
  void report(QelRemoteIdSniffer::Line& decoded, std::string_view line);
  void tick();
  void postWaypoints(std::vector<QelWaypoint>& waypoints, size_t bytes);

  struct Handlers {
    WaypointHandler waypoint;
    InvalidLineHandler invalidLine;
    HelloHandler hello;
  };

  const std::shared_ptr<const Handlers> handlers_;
  const std::string sourceName_;
  const std::shared_ptr<QelDataReader> dataReader_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  QelReaderLifecycle lifecycle_;
  std::unique_ptr<QelLineReader> lineReader_;
  QelRemoteIdTicker ticker_;
  QelRemoteIdAssembler assembler_;  // on the ticker's queue only
  mutable std::mutex infoMutex_;    // the last hello; never held across the hand-over
  std::optional<QelRemoteIdReceiverInfo> receiverInfo_;
};
