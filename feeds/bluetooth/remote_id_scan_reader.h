#pragma once
// The reader of this computer's own Remote ID scanner: owns a QelRemoteIdScanner while started
// and an assembler that every frame of it goes through, ticked once a second of the clock.
//
// Threads: start() and stop() run on the main thread, where the scanner and its radio live.
// Frames cross from there to the reader's own queue (never dropped), where the assembler ingests
// them and ticks, one at a time; waypoints reach onWaypoint on the main thread through a
// QelMainThreadHandoff, in the order the assembler made them. The scanner's states go to onState
// on the main thread as they change. stop() forgets every transmitter: after a restart a drone
// waits for its identity again.

#include <functional>
#include <memory>
#include <string>

#include "common/clock.h"
#include "feeds/bluetooth/decoders/remote_id_assembler.h"
#include "feeds/bluetooth/remote_id_scanner.h"
#include "feeds/bluetooth/remote_id_ticker.h"
#include "model/waypoint.h"
#include "sources/data_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"

class QelRemoteIdScanReader final : public QelWaypointReader {
 public:
  using WaypointHandler = std::function<void(const QelWaypoint&)>;

  static constexpr double kTickInterval = 1.0;

  // `deviceName` names the source in every frame (heardBy); `handoff` null: one of its own.
  QelRemoteIdScanReader(std::string deviceName, WaypointHandler onWaypoint,
                        QelRemoteIdScanner::StateHandler onState,
                        QelRemoteIdAssembler::Settings settings,
                        QelRemoteIdScanner::RadioFactory makeRadio,
                        std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                        std::shared_ptr<QelMainThreadHandoff> handoff = nullptr);
  ~QelRemoteIdScanReader() override;

  QelRemoteIdScanReader(const QelRemoteIdScanReader&) = delete;
  QelRemoteIdScanReader& operator=(const QelRemoteIdScanReader&) = delete;

  // Main thread. A new scanner (with a new radio) and the ticks; nothing while running.
  void start() override;
  // Main thread. Stops and drops the scanner, waits for the queue, forgets the transmitters.
  void stop() override;

  // The running scanner's state (main thread).
  QelRemoteIdScanner::State scannerState() const {
    return scanner_ ? scanner_->state() : QelRemoteIdScanner::State::stopped;
  }

 private:
  // On the queue.
  void ingest(const QelRemoteIdFrame& frame);
  void tick();
  void post(std::vector<QelWaypoint>& waypoints);

  const std::string deviceName_;
  const std::shared_ptr<const WaypointHandler> onWaypoint_;
  const QelRemoteIdScanner::StateHandler onState_;
  const QelRemoteIdScanner::RadioFactory makeRadio_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  QelReaderLifecycle lifecycle_;
  std::unique_ptr<QelRemoteIdScanner> scanner_;  // main thread
  QelRemoteIdTicker ticker_;
  QelRemoteIdAssembler assembler_;  // on the ticker's queue only
};
