#pragma once
// Reads a FIS-B source: the receiver box's raw UAT uplink output, one message per line. Lines are
// cut and decoded on the byte source's thread; every decoded uplink and every line the reader
// cannot use reach the callbacks on the main thread, in line order, through a
// QelMainThreadHandoff (its own, or one it is given to share with the rest of its source's
// readers).
//
// "+" lines are uplinks; "-" (downlink) and "!" lines and blank lines are skipped without report;
// an uplink line that does not decode and a line of any other kind go to `onInvalidLine`, when
// given, exactly as the line reader delivered it. A frame that fails inside an uplink does not make
// the line invalid (the uplink carries it as invalid). The reader keeps nothing of a line.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/executor.h"
#include "model/records/uat_uplink.h"
#include "model/waypoint.h"
#include "sources/data_reader.h"
#include "sources/line_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"

class QelFisbReader final : public QelWaypointReader {
 public:
  using UplinkHandler = std::function<void(const QelUatUplink&)>;
  using InvalidLineHandler = std::function<void(const std::string&)>;

  // `callbacksOn` defaults to the main thread; the clock gives each line's reception time.
  QelFisbReader(UplinkHandler onUplink, InvalidLineHandler onInvalidLine, std::shared_ptr<QelDataReader> dataReader,
                std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                std::shared_ptr<QelExecutor> callbacksOn = nullptr);
  // The callbacks cross through `handoff`, which start() arms and stop() stops.
  QelFisbReader(UplinkHandler onUplink, InvalidLineHandler onInvalidLine, std::shared_ptr<QelDataReader> dataReader,
                std::shared_ptr<QelClock> clock, std::shared_ptr<QelMainThreadHandoff> handoff);
  ~QelFisbReader() override;

  QelFisbReader(const QelFisbReader&) = delete;
  QelFisbReader& operator=(const QelFisbReader&) = delete;

  // Makes the line reader (2 MiB, UTF-8) and starts the byte source; nothing while running.
  void start() override;
  // Stops the byte source; lines not yet handed over are dropped and no callback runs once this
  // returns. start() afterwards reads again.
  void stop() override;

  const std::shared_ptr<QelDataReader>& dataReader() const { return dataReader_; }

 private:
  // On the byte source's thread.
  void handleLine(std::string_view line);

  struct Handlers {
    UplinkHandler uplink;
    InvalidLineHandler invalidLine;
  };

  const std::shared_ptr<const Handlers> handlers_;
  const std::shared_ptr<QelDataReader> dataReader_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  QelReaderLifecycle lifecycle_;
  std::unique_ptr<QelLineReader> lineReader_;
};
