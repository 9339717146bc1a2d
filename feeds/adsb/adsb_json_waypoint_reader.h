#pragma once
// Reads the documents polled from a readsb-compatible internet aircraft API. Every chunk its byte
// source delivers is one whole document (with the HTTP poll reader: the body of one successful
// response). Each document is decoded on the byte source's thread; its summary and then one
// waypoint per decodable aircraft reach the callbacks on the main thread, in order, through a
// QelMainThreadHandoff (its own, or one it is given to share with the rest of its source's
// readers). A chunk that is not an aircraft document gives one text to `onInvalid`.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "feeds/adsb/decoders/adsb_json_document.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "model/waypoint.h"
#include "sources/data_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"

class QelAdsbJsonWaypointReader final : public QelWaypointReader {
 public:
  using Document = QelAdsbJsonDocument;
  using WaypointHandler = std::function<void(const QelWaypoint&)>;
  using DocumentHandler = std::function<void(const Document&)>;
  using InvalidHandler = std::function<void(const std::string&)>;

  // `callbacksOn` defaults to the main thread. `onDocument` and `onInvalid` may be empty.
  QelAdsbJsonWaypointReader(WaypointHandler onWaypoint, DocumentHandler onDocument,
                            InvalidHandler onInvalid, std::shared_ptr<QelDataReader> reader,
                            std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                            std::shared_ptr<QelExecutor> callbacksOn = nullptr);
  // The callbacks cross through `handoff`, which start() arms and stop() stops.
  QelAdsbJsonWaypointReader(WaypointHandler onWaypoint, DocumentHandler onDocument,
                            InvalidHandler onInvalid, std::shared_ptr<QelDataReader> reader,
                            std::shared_ptr<QelClock> clock,
                            std::shared_ptr<QelMainThreadHandoff> handoff);
  ~QelAdsbJsonWaypointReader() override;

  QelAdsbJsonWaypointReader(const QelAdsbJsonWaypointReader&) = delete;
  QelAdsbJsonWaypointReader& operator=(const QelAdsbJsonWaypointReader&) = delete;

  // Installs the data handler and starts the byte source; nothing while started.
  void start() override;
  // Stops the byte source; documents not yet handed over are dropped and no callback runs once
  // this returns. A later start() reads the same byte source again.
  void stop() override;

  // The summary and the reports of one chunk that arrived at `arrival`; nothing when the chunk
  // is not an aircraft document.
  static std::optional<std::pair<Document, std::vector<QelAdsbReport>>> parseDocument(
      std::string_view bytes, QelDate arrival) {
    return QelAdsbJsonDocument::parse(bytes, arrival);
  }

  const std::shared_ptr<QelDataReader>& reader() const { return reader_; }

 private:
  // On the byte source's thread.
  void handleDocument(std::string_view bytes, QelDate arrival);

  struct Handlers {
    WaypointHandler waypoint;
    DocumentHandler document;
    InvalidHandler invalid;
  };

  // Shared by every item in the hand-over, so an item never copies them.
  const std::shared_ptr<const Handlers> handlers_;
  const std::shared_ptr<QelDataReader> reader_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  QelReaderLifecycle lifecycle_;
};
