// Reads of the history through the facade: each waits for opening, is refused while finishing
// (and, for most, while deleting), and runs against the one reader on the read queue.

#include <cmath>
#include <exception>

#include "history/qt/history.h"

// Runs work with the reader on the read queue, then completion on the main thread. Completion also
// runs when the read is refused, and gets no word of that, so a caller needs a result holder that
// stays empty until work fills it, as size does.
void QelHistory::enqueueRead(std::function<void(QelHistoryReader&)> work,
                             std::function<void()> completion, bool refuseWhileDeleting) {
  whenOpened([this, work = std::move(work), completion = std::move(completion),
              refuseWhileDeleting]() mutable {
    // Tested once, after the wait: a read already on the queue when finishing starts still runs.
    if (finishState_ != FinishState::notStarted || (refuseWhileDeleting && isDeleting_)) {
      // A refused read still answers its caller, at once and without going through the read queue.
      completion();
      return;
    }
    // Only reads with refuseWhileDeleting false get this far during a deletion. They are parked
    // until deleteAll has finished and then enter enqueueRead again, so one is still refused if
    // finishing began in the meantime.
    if (isDeleting_) {
      afterDelete_.push_back([this, work = std::move(work), completion = std::move(completion)]() mutable {
        enqueueRead(std::move(work), std::move(completion), false);
      });
      return;
    }
    // The reader is handed out on the read queue, where deleteAll also closes it. Completion is
    // posted only after work returns, so whatever work stored is complete when the main thread
    // looks at it.
    readQueue_->async([this, work = std::move(work), completion = std::move(completion)]() mutable {
      work(*reader_);
      postToMain(std::move(completion));
    });
  });
}

void QelHistory::cardData(int64_t sightingId,
                          std::function<void(std::optional<QelHistoryCardData>)> done) {
  // There are two optionals here: the outer one is empty when the read gave no result, the inner
  // one when the reader had no card. Both reach done as nullopt, so a caller can't tell them
  // apart.
  read<std::optional<QelHistoryCardData>>(
      [sightingId](QelHistoryReader& reader) { return reader.card(sightingId); },
      [done = std::move(done)](std::optional<std::optional<QelHistoryCardData>> result) {
        if (done) done(result ? std::move(*result) : std::nullopt);
      });
}

void QelHistory::activity(int64_t from, int64_t to, std::set<QelTrackKind> kinds,
                          std::optional<int64_t> sourceId,
                          std::function<void(std::optional<QelHistoryActivity>)> done) {
  // The result type is not itself optional, so done already has the shape that read delivers and
  // needs no unwrapping as in cardData.
  read<QelHistoryActivity>(
      [from, to, kinds = std::move(kinds), sourceId](QelHistoryReader& reader) {
        return reader.activity(from, to, kinds, sourceId);
      },
      std::move(done));
}

void QelHistory::days(int64_t from, int64_t to, QelHistoryTimeZone timeZone,
                      std::function<void(std::vector<QelHistoryDay>)> done) {
  read<std::vector<QelHistoryDay>>(
      [from, to, timeZone = std::move(timeZone)](QelHistoryReader& reader) {
        return reader.days(from, to, timeZone);
      },
      [done = std::move(done)](std::optional<std::vector<QelHistoryDay>> result) {
        // A read without a result gives an empty list, the same answer as a range with no days in
        // it.
        if (done) done(result ? std::move(*result) : std::vector<QelHistoryDay>{});
      });
}

void QelHistory::dayOverview(QelHistoryDay day,
                             std::function<void(std::optional<QelHistoryDayOverview>)> done) {
  read<QelHistoryDayOverview>([day](QelHistoryReader& reader) { return reader.dayOverview(day); },
                              std::move(done));
}

void QelHistory::seenCount(std::string sender, QelTrackKind kind,
                           std::function<void(std::optional<QelHistorySeen>)> done) {
  read<std::optional<QelHistorySeen>>(
      [sender = std::move(sender), kind](QelHistoryReader& reader) {
        return reader.seenCount(sender, kind);
      },
      [done = std::move(done)](std::optional<std::optional<QelHistorySeen>> result) {
        if (done) done(result ? std::move(*result) : std::nullopt);
      });
}

void QelHistory::sighting(int64_t id, std::function<void(std::optional<QelHistorySighting>)> done) {
  read<std::optional<QelHistorySighting>>(
      [id](QelHistoryReader& reader) { return reader.sighting(id); },
      [done = std::move(done)](std::optional<std::optional<QelHistorySighting>> result) {
        if (done) done(result ? std::move(*result) : std::nullopt);
      });
}

void QelHistory::sightingPath(int64_t id, std::function<void(std::vector<QelHistoryPoint>)> done) {
  read<std::vector<QelHistoryPoint>>(
      [id](QelHistoryReader& reader) { return reader.path(id); },
      [done = std::move(done)](std::optional<std::vector<QelHistoryPoint>> result) {
        if (done) done(result ? std::move(*result) : std::vector<QelHistoryPoint>{});
      });
}

void QelHistory::sources(std::function<void(std::vector<QelHistorySourceRow>)> done) {
  read<std::vector<QelHistorySourceRow>>(
      [](QelHistoryReader& reader) { return reader.sources(); },
      [done = std::move(done)](std::optional<std::vector<QelHistorySourceRow>> result) {
        if (done) done(result ? std::move(*result) : std::vector<QelHistorySourceRow>{});
      });
}

void QelHistory::search(QelHistorySearchRequest request,
                        std::function<void(std::optional<QelHistorySearchResult>)> done) {
  // Uses search instead of read because the reader's search also takes a generation and a search
  // number, which are supplied along with the reader and not by the caller.
  search<QelHistorySearchResult>(
      [request = std::move(request)](QelHistoryReader& reader, const QelHistoryGeneration& generation,
                                     SearchNumber number) { return reader.search(request, generation, number); },
      std::move(done));
}

void QelHistory::newestTime(int64_t limit, std::function<void(std::optional<int64_t>)> done) {
  read<int64_t>([limit](QelHistoryReader& reader) { return reader.newest(limit); },
                std::move(done));
}

void QelHistory::size(std::function<void(std::optional<QelHistorySize>)> done) {
  // Shared by the two callbacks: the read queue fills it and the main thread empties it. It stays
  // nullopt if enqueueRead refuses, and done then receives that.
  auto result = std::make_shared<std::optional<QelHistorySize>>();
  // Asking for the size during a deletion is not refused but parked, so the answer describes the
  // history as it is after the deletion.
  enqueueRead([result](QelHistoryReader& reader) { *result = reader.size(); },
              [result, done = std::move(done)] {
                if (done) done(std::move(*result));
              },
              /*refuseWhileDeleting=*/false);
}

void QelHistory::recentTracks(QelDate now, QelMercatorProjection map, double pointInterval,
                              std::function<void(std::vector<QelTrack>)> done,
                              std::shared_ptr<const QelHistoryReader::ReloadKeeping> keeping) {
  // Queues its own work instead of calling enqueueRead, so isDeleting_ is not tested here and a
  // reload may run in the middle of a deletion.
  whenOpened([this, now, map = std::move(map), pointInterval, done = std::move(done),
              keeping = std::move(keeping)]() mutable {
    if (!isAccepting_ && finishState_ != FinishState::notStarted) {
      if (done) done({});
      return;
    }
    // The product is in milliseconds, the unit handed to the reader: 12.5 s becomes 12500. A date
    // that is not finite becomes 0, as converting it to an integer would be undefined.
    const double seconds = now.unixSeconds() * 1000.0;
    const int64_t millis = std::isfinite(seconds) ? static_cast<int64_t>(seconds) : 0;
    // Also in milliseconds, with the fraction cut off: 2.5 becomes 2500. Zero, negative and
    // non-finite intervals all become 0.
    const int64_t interval =
        std::isfinite(pointInterval) && pointInterval > 0 ? static_cast<int64_t>(pointInterval * 1000) : 0;
    auto reload = std::make_shared<QelHistoryReader::Reload>();
    // The lambda owns map and keeping, so the raw pointers passed to the reader stay valid for the
    // whole call.
    readQueue_->async([this, reload, millis, interval, map = std::move(map), done = std::move(done),
                       keeping = std::move(keeping)]() mutable {
      *reload = reader_->recentTracks(millis, &map, interval, keeping.get());
      postToMain([this, reload, done = std::move(done)] {
        // Forgetting waits for the main thread and comes before done, so the caller gets its
        // tracks when the forgotten senders are already gone. Each of them is forgotten as a
        // glider.
        for (const auto& sender : reload->forgotten) forget(sender, QelTrackKind::glider);
        if (done) done(std::move(reload->tracks));
      });
    });
  });
}
