#pragma once
// Reads a receiver box's UAT feed: one dump978 JSON object per line, each one UAT message of one
// target. Lines are cut and decoded on the byte source's thread; waypoints and invalid lines reach
// the callbacks on the main thread, in line order, through a QelMainThreadHandoff (its own, or one
// it is given to share with the rest of its source's readers).
//
// Per report address the reader remembers whether the target has sent a pressure altitude since the
// reader started. Until it has, its waypoints take the geometric altitude; from then on only
// pressure altitudes, so that one target's altitudes never jump between the two kinds.
//
// A report's message count is keyed by its address qualifier text, and a track adds up the counts
// of every key it is sent. So that a feed inventing qualifier texts cannot grow a track's counts
// without bound, at most kMaxOtherQualifiers texts outside the eight codes, each at most
// kMaxQualifierBytes long, count for themselves during a run; any other such text counts as
// "unknown".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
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
#include "sources/reader_lifecycle.h"

class QelUatWaypointReader final : public QelWaypointReader {
 public:
  static constexpr size_t kMaxOtherQualifiers = 8;
  static constexpr size_t kMaxQualifierBytes = 32;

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
  // Stops the byte source and forgets the remembered addresses and qualifier texts; lines not yet
  // handed over are dropped and no callback runs once this returns.
  void stop() override;

  const std::shared_ptr<QelDataReader>& dataReader() const { return dataReader_; }

 private:
  // On the byte source's thread.
  void handleLine(std::string_view line);
  // Re-keys the report's message count as "unknown" when its qualifier text may not count for
  // itself.
  void boundMessageCounts(QelAdsbReport& report);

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
  struct FreeBits {
    void operator()(uint64_t* bits) const { std::free(bits); }
  };

  // Touched on the byte source's thread, and by stop() once that thread has ended:
  // - one bit per report address (six hex digits, with or without "~": 2^25 addresses) for those
  //   that sent a pressure altitude during this run, so that a feed inventing addresses costs at
  //   most 4 MiB; made on first use by calloc, whose untouched zero pages take no memory;
  // - the qualifier texts outside the eight codes that count for themselves.
  std::unique_ptr<uint64_t[], FreeBits> sendsBaroAltitude_;
  std::unordered_set<std::string> otherQualifiers_;
};
