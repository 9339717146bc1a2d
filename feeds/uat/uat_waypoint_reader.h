#pragma once
// Reads a receiver box's UAT feed: one dump978 JSON object per line, each one UAT message of one
// target. Lines are cut and decoded on the byte source's thread; waypoints and invalid lines reach
// the callbacks on the main thread, in line order, through a QelMainThreadHandoff (its own, or one
// it is given to share with the rest of its source's readers).
//
// Per report address the reader remembers whether the target has sent a pressure altitude since the
// reader started. Until it has, its waypoints take the geometric altitude; from then on only
// pressure altitudes, so that one target's altitudes never jump between the two kinds.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/clock.h"
#include "common/executor.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "model/waypoint.h"
#include "sources/data_reader.h"
#include "sources/line_reader.h"
#include "sources/main_thread_handoff.h"

class QelUatWaypointReader final : public QelWaypointReader {
 public:
  using WaypointHandler = std::function<void(const QelWaypoint&)>;
  // Each invalid line exactly as the line reader delivered it, before trimming.
  using InvalidLineHandler = std::function<void(const std::string&)>;

  // `callbacksOn` defaults to the main thread.
  QelUatWaypointReader(WaypointHandler onWaypoint, InvalidLineHandler onInvalidLine,
                       std::shared_ptr<QelDataReader> dataReader,
                       std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                       std::shared_ptr<QelExecutor> callbacksOn = nullptr);
  // The callbacks cross through `handoff`, which start() arms and stop() stops.
  QelUatWaypointReader(WaypointHandler onWaypoint, InvalidLineHandler onInvalidLine,
                       std::shared_ptr<QelDataReader> dataReader, std::shared_ptr<QelClock> clock,
                       std::shared_ptr<QelMainThreadHandoff> handoff);
  ~QelUatWaypointReader() override;

  QelUatWaypointReader(const QelUatWaypointReader&) = delete;
  QelUatWaypointReader& operator=(const QelUatWaypointReader&) = delete;

  // Makes the line reader (2 MiB, UTF-8) and starts the byte source; nothing while running.
  void start() override;
  // Stops the byte source and forgets the remembered addresses; lines not yet handed over are
  // dropped and no callback runs once this returns.
  void stop() override;

  const std::shared_ptr<QelDataReader>& dataReader() const { return dataReader_; }

 private:
  // On the byte source's thread.
  void handleLine(std::string_view line);

  struct Handlers {
    WaypointHandler waypoint;
    InvalidLineHandler invalidLine;
  };

  // Shared by every item in the hand-over, so an item never copies them.
  const std::shared_ptr<const Handlers> handlers_;
  const std::shared_ptr<QelDataReader> dataReader_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  std::mutex lifecycle_;
  std::unique_ptr<QelLineReader> lineReader_;
  // Report addresses (with any "~") that sent a pressure altitude during this run. Touched on the
  // byte source's thread, and by stop() once that thread has ended.
  std::unordered_set<std::string> sendsBaroAltitude_;
};
