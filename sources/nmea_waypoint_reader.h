#pragma once
// Reads the NMEA stream of a receiver box's GPS and reports the receiver's own position. Lines are
// cut and decoded on the byte source's thread (QelNmeaPositionDecoder); the reports and invalid
// lines reach the callbacks on the main thread, in order, through a QelMainThreadHandoff (its own,
// or one it is given to share with the rest of its source's readers).

#include <functional>
#include <memory>
#include <string>

#include "common/clock.h"
#include "common/executor.h"
#include "model/waypoint.h"
#include "sources/data_reader.h"
#include "sources/decoders/nmea_position_decoder.h"
#include "sources/line_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"

class QelNmeaWaypointReader final : public QelWaypointReader {
 public:
  using WaypointHandler = std::function<void(const QelWaypoint&)>;
  // Each invalid line exactly as the line reader delivered it, before trimming.
  using InvalidLineHandler = std::function<void(const std::string&)>;

  // `callbacksOn` defaults to the main thread.
  QelNmeaWaypointReader(WaypointHandler onWaypoint, InvalidLineHandler onInvalidLine,
                        std::shared_ptr<QelDataReader> dataReader, std::string sender,
                        std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                        std::shared_ptr<QelExecutor> callbacksOn = nullptr);
  // The callbacks cross through `handoff`, which start() arms and stop() stops.
  QelNmeaWaypointReader(WaypointHandler onWaypoint, InvalidLineHandler onInvalidLine,
                        std::shared_ptr<QelDataReader> dataReader, std::string sender,
                        std::shared_ptr<QelClock> clock, std::shared_ptr<QelMainThreadHandoff> handoff);
  ~QelNmeaWaypointReader() override;

  QelNmeaWaypointReader(const QelNmeaWaypointReader&) = delete;
  QelNmeaWaypointReader& operator=(const QelNmeaWaypointReader&) = delete;

  // Makes the line reader (2 MiB, UTF-8) and starts the byte source; nothing while started.
  void start() override;
  // Stops the byte source; no callback runs once this returns. The last RMC date, the last
  // altitude and whether an RMC was seen survive a stop.
  void stop() override;

  const std::shared_ptr<QelDataReader>& dataReader() const { return dataReader_; }
  const std::string& sender() const { return decoder_.sender(); }

 private:
  void handleLine(std::string_view line);

  struct Handlers {
    WaypointHandler waypoint;
    InvalidLineHandler invalidLine;
  };

  // Shared by every item in the hand-over, so an item never copies them.
  const std::shared_ptr<const Handlers> handlers_;
  const std::shared_ptr<QelDataReader> dataReader_;
  const std::shared_ptr<QelClock> clock_;
  QelNmeaPositionDecoder decoder_;  // used on the byte source's thread only
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  QelReaderLifecycle lifecycle_;
  std::unique_ptr<QelLineReader> lineReader_;
};
