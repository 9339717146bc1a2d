/*
 * Gathers what is shown about one sighting into a card: its source, track, events, datalink and
 * APRS messages, counterparts and seen count. card() looks up the sighting and opens the read
 * transaction; readCard() fills the card inside it. The track has to come early, because it
 * decides whether there is a card at all, and the datalink messages and counterparts are worked
 * out from it.
 */
#include <algorithm>

#include "history/history_reader.h"
#include "history/history_statement.h"

namespace history_reader_card_detail {

// Both time bounds are inclusive, and a station matches as either end of a message. The descending
// order makes the limit keep the newest 200, newest first.
const std::string& aprsMessagesQuery() {
  static const std::string sql =
      std::string("SELECT ") + kQelHistoryEventColumns +
      " FROM event WHERE type = ?1 AND t >= ?2 AND t <= ?3 AND (subject = ?4 OR peer = ?4) ORDER "
      "BY t DESC LIMIT " +
      std::to_string(200);
  return sql;
}

}  // namespace history_reader_card_detail

// Nothing comes back for an unknown id, for a glider hidden by privacy and for a failed read; only
// the failed read is noted here.
std::optional<QelHistoryCardData> QelHistoryReader::card(int64_t sightingId) {
  std::optional<QelHistorySighting> sighting = this->sighting(sightingId);
  if (!sighting) return std::nullopt;
  try {
    QelHistoryDatabase& database = this->database();
    std::optional<QelHistoryCardData> card;
    // The newest position is looked for in the chunks and then in the journal: both from one
    // state of the file, or a seal between them would give an older one.
    database.inReadTransaction([&] { card = readCard(database, *sighting); });
    return card;
  } catch (const QelHistoryError& error) {
    note("History couldn't read sighting " + std::to_string(sightingId) +
         "'s card: " + error.description());
    return std::nullopt;
  }
}

std::optional<QelHistoryCardData> QelHistoryReader::readCard(QelHistoryDatabase& database,
                                                             const QelHistorySighting& sighting) {
  std::unordered_map<int64_t, QelHistorySourceRow> sourceRows;
  for (QelHistorySourceRow& row : sources()) sourceRows.try_emplace(row.id, std::move(row));
  // Null for an id without a source row. Callers must allow for it: the card then has no source,
  // and messages get no configured id.
  auto sourceOf = [&](int64_t id) -> const QelHistorySourceRow* {
    const auto found = sourceRows.find(id);
    return found == sourceRows.end() ? nullptr : &found->second;
  };

  QelHistoryCardData card;
  card.sighting = sighting;
  if (const QelHistorySourceRow* row = sourceOf(sighting.sourceId)) card.source = *row;
  // Without a source no configured id is passed on.
  auto track = storedTrack(database, sighting,
                           card.source ? std::optional<std::string>(card.source->configId)
                                       : std::nullopt);
  // A glider hidden by its owner's choice has no card.
  if (!track) return std::nullopt;
  card.track = std::move(*track);
  card.events = events(sighting.id);

  // Walks the events from the back, so `datalink` holds its messages in the reverse order of
  // `card.events`. Events that yield no message are skipped.
  for (auto event = card.events.rbegin(); event != card.events.rend(); ++event) {
    if (event->type != QelHistoryEventType::acars && event->type != QelHistoryEventType::vdl2)
      continue;
    const QelHistorySourceRow* row = sourceOf(event->sourceId);
    // Stays empty when the source is unknown or its id does not parse as a UUID.
    const std::optional<QelUuid> configId = row ? QelUuid::parse(row->configId) : std::nullopt;
    if (auto message = event->datalinkMessage(configId, sighting.sender, card.track.callsign))
      card.datalink.push_back(std::move(message));
  }

  if (sighting.kind == QelTrackKind::station) {
    // Messages name a station by its callsign, without the internet form.
    const std::string subject = QelTrack::unescapedSender(sighting.sender);
    auto& messages = database.prepare(history_reader_card_detail::aprsMessagesQuery())
                         ->bind(qelHistoryEventTypeId(QelHistoryEventType::aprsMessage),
                                sighting.tFirst, sighting.tLast, subject);
    while (messages.step()) {
      const QelHistoryStoredEvent event = QelHistoryStoredEvent::fromRow(messages);
      const QelHistorySourceRow* row = sourceOf(event.sourceId);
      // A message whose source is unknown counts as not from the internet.
      if (auto message = event.aprsMessage(row && row->isInternet))
        card.aprsMessages.push_back(std::move(*message));
    }
  }

  // Needs the finished track, whose address and identity keys lead to the counterparts. The source
  // rows are handed over so that they are not read a second time.
  card.counterparts = counterparts(database, sighting, card.track, sourceRows);
  card.seen = seenCount(sighting.sender, sighting.kind);
  return card;
}
