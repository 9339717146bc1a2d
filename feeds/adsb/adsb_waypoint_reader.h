#pragma once
// Reads a receiver box's ADS-B line feed: readsb aircraft JSON objects and BaseStation lines, one
// per line. Lines are cut, classified and decoded on the byte source's thread; waypoints and
// invalid lines reach the callbacks on the main thread, in line order, through a
// QelMainThreadHandoff (its own, or one it is given to share with the rest of its source's
// readers), so a lagging main thread holds the feed back instead of queueing without bound. The
// waypoints of one chunk of bytes cross in runs (QelMainThreadHandoff::postRun, at most
// kRunLength in one), so a busy feed costs the two threads one hand-over per run, not per line; a
// run never waits for the next chunk. The reader keeps no state about aircraft but the BaseStation
// velocities that its position lines take (QelBaseStationVelocities); every other line stands on its
// own.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "feeds/adsb/basestation_velocities.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "model/waypoint.h"
#include "sources/data_reader.h"
#include "sources/line_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"

class QelAdsbWaypointReader final : public QelWaypointReader {
 public:
  // What a line is: a decoded report, a record to drop silently (blank lines and the BaseStation
  // records other than "MSG"), or a line the reader cannot use.
  enum class Line { report, ignored, invalid };
  struct Classified {
    Line line = Line::ignored;
    std::optional<QelAdsbReport> report;  // present with `report` only
  };

  using WaypointHandler = std::function<void(const QelWaypoint&)>;
  // The most waypoints handed over in one work.
  static constexpr size_t kRunLength = 128;
  // Each invalid line exactly as the line reader delivered it, before trimming.
  using InvalidLineHandler = std::function<void(const std::string&)>;

  // `callbacksOn` defaults to the main thread.
  QelAdsbWaypointReader(WaypointHandler onWaypoint, InvalidLineHandler onInvalidLine,
                        std::shared_ptr<QelDataReader> dataReader,
                        std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                        std::shared_ptr<QelExecutor> callbacksOn = nullptr);
  // The callbacks cross through `handoff`, which start() arms and stop() stops.
  QelAdsbWaypointReader(WaypointHandler onWaypoint, InvalidLineHandler onInvalidLine,
                        std::shared_ptr<QelDataReader> dataReader, std::shared_ptr<QelClock> clock,
                        std::shared_ptr<QelMainThreadHandoff> handoff);
  ~QelAdsbWaypointReader() override;

  QelAdsbWaypointReader(const QelAdsbWaypointReader&) = delete;
  QelAdsbWaypointReader& operator=(const QelAdsbWaypointReader&) = delete;

  // Makes the line reader (2 MiB, UTF-8) and starts the byte source; nothing while running.
  void start() override;
  // Stops the byte source; lines not yet handed over are dropped and no callback runs once this
  // returns. A later start() reads the same byte source again.
  void stop() override;

  // Trims spaces and tabs, then decodes a "{" line as readsb JSON and a "MSG," line as BaseStation
  // (prefixes compared exactly); "SEL,", "ID,", "AIR,", "STA," and "CLK," lines and blank lines
  // are ignored, anything else is invalid. `now` is the time the line is handled.
  static Classified classify(std::string_view line, QelDate now);

  const std::shared_ptr<QelDataReader>& dataReader() const { return dataReader_; }

 private:
  // On the byte source's thread.
  void handleLine(std::string_view line);
  // Hands the waypoints collected so far over in one work (byte source's thread).
  void handOverRun();

  struct Handlers {
    WaypointHandler waypoint;
    InvalidLineHandler invalidLine;
  };

  // Shared by every item in the hand-over, so an item never copies them.
  const std::shared_ptr<const Handlers> handlers_;
  const std::shared_ptr<QelDataReader> dataReader_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  QelReaderLifecycle lifecycle_;
  std::unique_ptr<QelLineReader> lineReader_;
  // The run being collected, and the bytes of its lines: byte source's thread only (and stop(),
  // once that thread has left the line reader).
  std::vector<QelWaypoint> run_;
  size_t runBytes_ = 0;
  // Byte source's thread only (and stop(), as the run).
  QelBaseStationVelocities velocities_;
};
