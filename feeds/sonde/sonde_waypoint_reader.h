#pragma once
// Reads a receiver box's radiosonde decoder: one JSON object per line, each one telemetry report
// of one sonde (QelSondeDecoder). Lines are cut and decoded on the byte source's thread, one at a
// time in arrival order; waypoints and invalid lines reach the callbacks on the main thread, in
// line order, through a QelMainThreadHandoff. The reader keeps nothing between lines: the track
// merges a balloon's frames and derives its flight phase.
//
// A line of only spaces and tabs causes no callback; a line that yields no waypoint goes to
// `onInvalidLine` exactly as the line reader delivered it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "model/waypoint.h"
#include "sources/data_reader.h"
#include "sources/line_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"

class QelSondeWaypointReader final : public QelWaypointReader {
 public:
  using WaypointHandler = std::function<void(const QelWaypoint&)>;
  using InvalidLineHandler = std::function<void(const std::string&)>;

  // `onInvalidLine` may be empty; `handoff` null makes one of the reader's own.
  QelSondeWaypointReader(WaypointHandler onWaypoint, InvalidLineHandler onInvalidLine,
                         std::shared_ptr<QelDataReader> dataReader,
                         std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                         std::shared_ptr<QelMainThreadHandoff> handoff = nullptr);
  ~QelSondeWaypointReader() override;

  QelSondeWaypointReader(const QelSondeWaypointReader&) = delete;
  QelSondeWaypointReader& operator=(const QelSondeWaypointReader&) = delete;

  // Makes the line reader (2 MiB, UTF-8) and starts the byte source; nothing while running.
  void start() override;
  // Stops the byte source; lines not yet handed over are dropped and no callback runs once this
  // returns. The reader can be started again.
  void stop() override;

  const std::shared_ptr<QelDataReader>& dataReader() const { return dataReader_; }

 private:
  // On the byte source's thread.
  void handleLine(std::string_view line);

  struct Handlers {
    WaypointHandler waypoint;
    InvalidLineHandler invalidLine;
  };

  const std::shared_ptr<const Handlers> handlers_;
  const std::shared_ptr<QelDataReader> dataReader_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  QelReaderLifecycle lifecycle_;
  std::unique_ptr<QelLineReader> lineReader_;
};
