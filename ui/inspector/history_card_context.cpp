/*
 * Answers the inspector's questions about a stored sighting from data fixed at construction. Most
 * answers turn on the sender: the sighting's own sender gets the recorded messages, source and
 * counterparts, and another sender is looked up among the counterparts or gets nothing. The three
 * sentences of the card are put together from the same data, with now_ and the time zone passed on
 * where they are needed.
 */
#include "ui/inspector/history_card_context.h"

#include "history/qt/history_texts.h"
#include "model/track_snapshot.h"
#include "texts/internet_texts.h"

QelHistoryCardContext::QelHistoryCardContext(QelHistoryCardData data, std::optional<QelLocation> myLocation,
                                             std::vector<QelNetworkConfig> configs, QTimeZone timeZone, int64_t now,
                                             QObject* parent)
    : QObject(parent),
      data_(std::move(data)),
      myLocation_(myLocation),
      configs_(std::move(configs)),
      timeZone_(std::move(timeZone)),
      now_(now) {
  // Made once, so every relatedTracks() call hands out these same refs. The loop reads data_
  // because the parameter has already been moved from.
  counterpartTracks_.reserve(data_.counterparts.size());
  for (const QelHistoryCounterpart& counterpart : data_.counterparts)
    counterpartTracks_.push_back(qelMakeTrackRef(counterpart.track));
}

void QelHistoryCardContext::setMyLocation(std::optional<QelLocation> location) {
  // Two absent locations count as equal. The comparison of presence comes first, so myLocation_ is
  // only read through when both hold a value.
  const bool same = location.has_value() == myLocation_.has_value() &&
                    (!location || (location->latitude == myLocation_->latitude &&
                                   location->longitude == myLocation_->longitude));
  // Stored before the signal, so a slot that calls myLocation() already gets the new one.
  myLocation_ = location;
  if (!same) Q_EMIT myLocationChanged();
}

std::vector<std::shared_ptr<const QelDatalinkMessage>> QelHistoryCardContext::datalinkMessages(
    const std::string& aircraft) const {
  if (aircraft != data_.sighting.sender) return {};
  return data_.datalink;
}

// Compared with the unescaped form of the sender, unlike the other questions here, which compare
// the sender as stored.
std::vector<QelAprsMessage> QelHistoryCardContext::aprsMessages(const std::string& callsign) const {
  if (callsign != QelTrack::unescapedSender(data_.sighting.sender)) return {};
  return data_.aprsMessages;
}

// The relation goes one way: asking about a counterpart returns nothing, not the sighting.
std::vector<QelTrackRef> QelHistoryCardContext::relatedTracks(const QelTrack& track) const {
  if (track.sender != data_.sighting.sender) return {};
  return counterpartTracks_;
}

std::optional<std::string> QelHistoryCardContext::ownSourceName() const {
  if (!data_.source) return std::nullopt;
  return data_.source->name + (data_.source->removed ? " (removed)" : "");
}

// A counterpart answers with the source name recorded for it, which may be absent; a sender that
// is neither the sighting's nor a counterpart's has none.
std::optional<std::string> QelHistoryCardContext::sourceName(const QelTrack& track) const {
  if (track.sender != data_.sighting.sender) {
    const QelHistoryCounterpart* found = counterpart(track.sender);
    return found ? found->sourceName : std::nullopt;
  }
  return ownSourceName();
}

// A configured source with the track's id decides alone; the recorded row is used only when no id
// matches, and only for the sighting's own track.
std::optional<std::string> QelHistoryCardContext::attribution(const QelTrack& track) const {
  if (track.configId) {
    for (const QelNetworkConfig& config : configs_)
      if (config.id == *track.configId) return qelSourceAttribution(config);
  }
  // The source may have been removed since: the recorded source row still names its type.
  if (track.sender != data_.sighting.sender || !data_.source) return std::nullopt;
  // A type that is not recognised, or one without an internet feed, ends in no attribution. The
  // row supplies only the type, hence the default options below.
  const auto type = qelNetworkConfigTypeFromRawValue(data_.source->type);
  const auto feed = type ? qelNetworkConfigTypeInternetFeed(*type) : std::nullopt;
  if (!feed) return std::nullopt;
  return dataAttributionText(QelInternetOptions{}, *feed);
}

std::string QelHistoryCardContext::heardLine() const {
  return heardText(data_.sighting.tFirst, data_.sighting.tLast, ownSourceName(), now_, timeZone_);
}

std::optional<std::string> QelHistoryCardContext::seenLine() const {
  return seenTimesText(data_.seen, now_, timeZone_);
}

std::string QelHistoryCardContext::counterpartLine(const QelTrack& track) const {
  std::string tail;
  if (const QelHistoryCounterpart* found = counterpart(track.sender))
    tail = ", " + timeRangeText(found->sighting.tFirst, found->sighting.tLast, timeZone_);
  // The glider test comes first, so a glider is worded as OGN even if its track also counts as
  // internet. The time range is added only when the sender is a known counterpart.
  if (track.kind() == QelTrackKind::glider) return "Also on OGN as " + QelTrack::unescapedSender(track.sender) + tail;
  if (!track.isInternet()) return "Also heard by your receiver" + tail;
  std::string line = "Also on the internet";
  if (const auto name = sourceName(track)) line += " (" + *name + ")";
  return line + tail;
}

// The pointer leads into data_, so it must not outlive this object. Null means that no counterpart
// has the sender.
const QelHistoryCounterpart* QelHistoryCardContext::counterpart(const std::string& sender) const {
  for (const QelHistoryCounterpart& counterpart : data_.counterparts)
    if (counterpart.track.sender == sender) return &counterpart;
  return nullptr;
}
