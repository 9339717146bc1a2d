// The item loop: each item goes to the part that owns its state. Also forgetting a vehicle
// everywhere, and the free-space pause.

#include "history/history_recorder.h"
#include "history/history_text.h"

// Passes each queued item to the part that keeps its state: sightings_, events_, sources_,
// activity_ or writer_. A report runs through the source lookup, sightings_.hear and then the
// activity counts, which depend on what hear returns. A record updates a sighting in memory, or is
// queued for the one last stored. The free-space check closes and writes the open sightings before
// it pauses recording.
void QelHistoryRecorder::ingestItems(const std::vector<QelHistoryItem>& items, int64_t now) {
  const auto kindId = [](QelTrackKind kind) { return QelHistorySightingBook::kindId(kind); };
  // While a failed batch waits for its retry, retryAt_ is set and items are still taken in; with
  // neither recording nor a retry they are passed over.
  if (!status_.isRecording() && !retryAt_) return;
  for (const QelHistoryItem& item : items) {
    // The case numbers are the positions of the types in QelHistoryItem, so reordering that
    // variant means renumbering them.
    switch (item.index()) {
      case 0:
        ingestReport(std::get<0>(item));
        break;
      case 1:
        if (const auto& record = std::get<1>(item)) ingestRecord(record->track);
        break;
      case 2:
        if (const auto& event = std::get<2>(item)) events_.ingestEvent(*event, db_.get());
        break;
      case 3:
        sources_.applySources(std::get<3>(item), now);
        break;
      case 4: {
        const auto& forget = std::get<4>(item);
        forgetVehicle(kindId(forget.kind), forget.sender);
        break;
      }
      case 5: {
        const auto& attach = std::get<5>(item);
        events_.ingestAttach(attach.messages, kindId(attach.kind), attach.sender,
                             qelHistoryMillis(attach.time), db_.get());
        break;
      }
      case 6: {
        const auto& raw = std::get<6>(item);
        // Nothing of the receivers' raw lines is kept while recording is off.
        if (retention_.recording)
          events_.ingestRawLine(raw.line, raw.configId, qelHistoryMillis(raw.time));
        break;
      }
      default:
        break;
    }
  }
}

void QelHistoryRecorder::ingestReport(const QelHistoryReport& report) {
  const QelHistorySourceBook::Resolved& source = sources_.resolve(report.configId);
  const int64_t sourceId = source.sourceId;
  // Everything is left out while recording is off, and what a source that does not record hears.
  const QelHistorySource* known = source.known;
  // A source that is not known counts as recording; only a known one with records off is left out.
  const bool leftOut = !retention_.recording || (known && !known->records);
  const QelHistorySightingBook::Heard heard = sightings_.hear(report, sourceId, leftOut, db_.get());
  const QelHistorySightingBook::Sighting& s = *heard.sighting;
  const int64_t minute = qelFloorDivide(qelHistoryMillis(report.time), 60000);
  if (heard.started && !leftOut) activity_.countActivity({minute, sourceId, s.key.kind, 0}, 0, 1, 0);
  if (heard.counts)
    activity_.countActivity({minute, s.sourceId, s.key.kind, 0}, heard.newMinute ? 1 : 0, 0, 1);
}

void QelHistoryRecorder::ingestRecord(const QelTrack& track) {
  using Book = QelHistorySightingBook;
  const QelTrackKind kind = qelTrackKindFromSource(track.source);
  const Key key{Book::kindId(kind), track.sender};
  if (const SightingRef sighting = sightings_.find(key)) {
    Book::applyRecord(track, *sighting);
    return;
  }
  const int64_t t = qelHistoryMillis(QelDate::fromReferenceSeconds(track.updated));
  const auto id = sightings_.lastSightingId(db_.get(), key.kind, key.sender, t);
  if (!id) return;
  auto encoded = Book::encodeTrack(track);
  // A track that can't be encoded leaves the stored record as it is.
  if (!encoded) return;
  QelHistoryText text(track);
  writer_.queueRecordUpdate(QelHistoryBatchWriter::RecordUpdate{
      *id, std::move(*encoded), std::move(text.name), std::move(text.detail), text.flags,
      text.detailIsCurrent});
}

void QelHistoryRecorder::forgetVehicle(int kind, const std::string& sender) {
  const Key key{kind, sender};
  // forget hands back what dropEventsOf needs, so it runs first; queueForget then passes the key
  // on to the batch writer.
  events_.dropEventsOf(sightings_.forget(key));
  writer_.queueForget(key);
}

void QelHistoryRecorder::checkFreeSpace(int64_t now) {
  // INT64_MIN means no check has run since the counters were loaded; it is tested first because
  // subtracting it from now would overflow. Otherwise ten minutes must pass between checks.
  if (lastSpaceCheck_ != INT64_MIN && now - lastSpaceCheck_ < 600000) return;
  lastSpaceCheck_ = now;
  const auto free = freeSpace_ ? freeSpace_(directory_) : std::nullopt;
  if (!free) return;
  const std::string freeText = std::to_string(*free) + " bytes free";
  if (status_ == QelHistoryStatus::paused(kQelHistoryDiskNearlyFull)) {
    // Pausing starts below 1000000000 bytes and ends above 2000000000, so at 1500000000 bytes the
    // status stays what it was and doesn't flip back and forth.
    if (*free > 2000000000) {
      status_ = QelHistoryStatus::recording();
      pauseNote("History records again: " + freeText);
    }
    return;
  }
  if (!status_.isRecording()) return;
  if (*free >= 1000000000) return;
  // Closing writes the open sightings in a last batch, so it must come before resetPending, which
  // clears what is pending.
  closeAllSightings(now);
  resetPending();
  status_ = QelHistoryStatus::paused(kQelHistoryDiskNearlyFull);
  // Once, when it begins: the checks that find it still nearly full say nothing.
  pauseNote("History paused recording: the disk is nearly full (" + freeText + ")");
}

void QelHistoryRecorder::pauseNote(const std::string& line) {
  note(line);
  if (warningNote) warningNote(line);
}

void QelHistoryRecorder::closeAllSightings(int64_t now) {
  sightings_.closeAll();
  writeBatch(now, true);
}
