// The seal's decision for one sighting, from plain values.

#include "history/history_seal_decision.h"

#include <algorithm>

#include "history/recorder_helpers.h"

namespace history_seal_decision_detail {

using JournalRun = QelHistorySightingBook::JournalRun;

// `runs` without the ids in `removed` (ascending), as ascending runs.
std::vector<JournalRun> withoutIds(std::vector<JournalRun> runs,
                                   const std::vector<int64_t>& removed) {
  // The walk below moves one iterator forward through the removed ids, which works only with both
  // lists ascending.
  std::sort(runs.begin(), runs.end(),
            [](const JournalRun& a, const JournalRun& b) { return a.first < b.first; });
  std::vector<JournalRun> rest;
  auto next = removed.begin();
  for (const JournalRun& r : runs) {
    int64_t from = r.first;
    next = std::lower_bound(next, removed.end(), from);
    // Each removed id closes the piece before it and restarts after it: run 1 to 10 without 3, 4
    // and 8 gives 1 to 2, 5 to 7 and 9 to 10. Neighbouring ids leave no empty piece between them.
    for (; next != removed.end() && *next <= r.last; ++next) {
      if (*next > from) rest.push_back(JournalRun{from, *next - 1});
      from = *next + 1;
    }
    if (from <= r.last) rest.push_back(JournalRun{from, r.last});
  }
  return rest;
}

int64_t rowsIn(const std::vector<JournalRun>& runs) {
  int64_t n = 0;
  for (const JournalRun& r : runs) n += r.last - r.first + 1;
  return n;
}

}  // namespace history_seal_decision_detail

QelHistorySealDecision qelHistoryDecideSeal(const QelHistorySealSighting& sighting,
                                            const std::vector<QelHistoryDueRow>& due,
                                            const QelHistorySealBatch& batch) {
  using namespace history_seal_decision_detail;
  QelHistorySealDecision d;
  d.examined = batch.cutoff.has_value();
  if (d.examined) {
    // A window's end only grows with its positions' times: the due windows lead.
    size_t i = 0;
    while (i < due.size()) {
      const int64_t window = sealTime(due[i].point.t, sighting.sealInterval);
      // Stopping at the first window past the cut-off leaves i as the number of leading rows
      // sealed.
      if (window > *batch.cutoff) break;
      size_t j = i + 1;
      while (j < due.size() && sealTime(due[j].point.t, sighting.sealInterval) == window) ++j;
      d.chunkEnds.push_back(j);
      i = j;
    }
    d.sealed = static_cast<int64_t>(i);
    std::vector<int64_t> removed;
    removed.reserve(i);
    for (size_t k = 0; k < i; ++k) removed.push_back(due[k].id);
    std::sort(removed.begin(), removed.end());
    // Taken from the sighting's own runs, not from the due rows, so rows of later windows stay
    // counted.
    d.rest = withoutIds(sighting.runs, removed);
    d.journaled = rowsIn(d.rest);
  }
  // Without a cut-off the rest is empty merely because it was not computed; testing examined keeps
  // such a batch from finishing a sighting that still has journal rows.
  const bool nothingLeft = d.examined && d.rest.empty() && !sighting.waitsForJournal;
  const bool isShort = sighting.sealInterval <= 600000;
  d.finished = sighting.isClosed && nothingLeft && (isShort || batch.hourRolled || batch.isFinal);
  d.rowWritten = d.finished || (sighting.rowDirty &&
                                (isShort || batch.hourRolled || batch.isFinal || d.sealed > 0));
  // A changed record waits until its sighting's row is written.
  d.recordWritten = d.rowWritten && sighting.recordDirty;
  d.vehicleWritten = d.rowWritten && (d.finished || batch.isFinal);
  return d;
}
