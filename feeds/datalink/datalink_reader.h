#pragma once
// Reads a receiver box's ACARS or VDL2 feed: one acarsdec or dumpvdl2 JSON object per line, the
// format recognised line by line, so one reader serves both kinds of source. Lines are cut and
// decoded on the byte source's thread, each trimmed of spaces and tabs and decoded with the time
// it was read as its fallback reception time; messages and invalid lines reach the callbacks on
// the main thread, in line order, through a QelMainThreadHandoff (its own, or one it is given to
// share with the rest of its source's readers).
//
// A blank line is nothing. A line that gives no message is counted and handed on untrimmed, with
// a flag that is true for the first such line in the life of the reader (the count survives a
// stop and a new start).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/executor.h"
#include "model/records/datalink_message.h"
#include "model/waypoint.h"
#include "sources/data_reader.h"
#include "sources/line_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"

class QelDatalinkReader final : public QelWaypointReader {
 public:
  using MessageHandler = std::function<void(const QelDatalinkMessage&)>;
  // The invalid line as the line reader delivered it, and whether it is the reader's first.
  using InvalidLineHandler = std::function<void(const std::string&, bool)>;

  // `callbacksOn` defaults to the main thread.
  QelDatalinkReader(MessageHandler onMessage, InvalidLineHandler onInvalidLine,
                    std::shared_ptr<QelDataReader> dataReader,
                    std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                    std::shared_ptr<QelExecutor> callbacksOn = nullptr);
  // The callbacks cross through `handoff`, which start() arms and stop() stops.
  QelDatalinkReader(MessageHandler onMessage, InvalidLineHandler onInvalidLine,
                    std::shared_ptr<QelDataReader> dataReader, std::shared_ptr<QelClock> clock,
                    std::shared_ptr<QelMainThreadHandoff> handoff);
  ~QelDatalinkReader() override;

  QelDatalinkReader(const QelDatalinkReader&) = delete;
  QelDatalinkReader& operator=(const QelDatalinkReader&) = delete;

  // Makes the line reader (2 MiB, UTF-8) and starts the byte source; nothing while running.
  void start() override;
  // Stops the byte source; lines not yet handed over are dropped and no callback runs once this
  // returns.
  void stop() override;

  // Lines that gave no message since the reader was made.
  int64_t invalidLines() const { return invalidLines_.load(); }
  const std::shared_ptr<QelDataReader>& dataReader() const { return dataReader_; }

 private:
  // On the byte source's thread.
  void decodeLine(std::string_view line);

  struct Handlers {
    MessageHandler message;
    InvalidLineHandler invalidLine;
  };

  // Shared by every item in the hand-over, so an item never copies them.
  const std::shared_ptr<const Handlers> handlers_;
  const std::shared_ptr<QelDataReader> dataReader_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  QelReaderLifecycle lifecycle_;
  std::unique_ptr<QelLineReader> lineReader_;
  std::atomic<int64_t> invalidLines_{0};
};
