#pragma once
// Reads AIS sentences (the receiver box's AIS feed, or the internet AIS stream) and reports ships.
// Lines are cut, assembled and decoded on the byte source's thread, one at a time in arrival
// order, by the reader's own assembler; waypoints, safety messages (types 12 and 14, with the raw
// lines of their sentences) and invalid lines reach the callbacks on the main thread through a
// QelMainThreadHandoff. `onLine` sees every delivered line with the time used for decoding and is
// called on the byte source's thread, before decoding, so it must not block.
//
// stop() also empties the assembler: an unfinished multi-part message never survives a stop.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "feeds/ais/decoders/ais_assembler.h"
#include "model/waypoint.h"
#include "sources/data_reader.h"
#include "sources/line_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"

class QelAisWaypointReader final : public QelWaypointReader {
 public:
  using WaypointHandler = std::function<void(const QelWaypoint&)>;
  using SafetyHandler = std::function<void(const QelWaypoint&, const std::vector<std::string>&)>;
  using LineHandler = std::function<void(const std::string&, QelDate)>;
  using InvalidLineHandler = std::function<void(const std::string&)>;

  struct Handlers {
    WaypointHandler waypoint;      // required
    SafetyHandler safetyMessage;   // optional: without it, safety messages go to `waypoint`
    LineHandler line;              // optional; on the byte source's thread
    InvalidLineHandler invalidLine;  // optional
  };

  QelAisWaypointReader(Handlers handlers, std::shared_ptr<QelDataReader> dataReader,
                       std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                       std::shared_ptr<QelMainThreadHandoff> handoff = nullptr);
  ~QelAisWaypointReader() override;

  QelAisWaypointReader(const QelAisWaypointReader&) = delete;
  QelAisWaypointReader& operator=(const QelAisWaypointReader&) = delete;

  void start() override;
  void stop() override;

  // The report of one message: sender the MMSI, callsign the vessel's name, altitude in feet,
  // speed from the speed over ground, heading from the course over ground (whole degrees, 0..359).
  static QelWaypoint makeWaypoint(QelAisMessage message, QelDate now);

  const std::shared_ptr<QelDataReader>& dataReader() const { return dataReader_; }

 private:
  void handleLine(std::string_view line);

  const std::shared_ptr<const Handlers> handlers_;
  const std::shared_ptr<QelDataReader> dataReader_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  QelReaderLifecycle lifecycle_;
  std::unique_ptr<QelLineReader> lineReader_;
  // On the byte source's thread, and in stop() once that thread has ended.
  QelAisAssembler assembler_;
};
