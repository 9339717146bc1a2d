#pragma once
// The track context of a stored sighting's card: every question the inspector asks is answered
// from the card's data as the history read it (its saved track, source, datalink and APRS
// messages, counterparts and seen record), with the user's location when the card was opened, the
// sources configured then, the time zone its days are printed in and the moment it was opened.
// Nothing changes afterwards but the location, so the revisions stay 0 and every counterpart may
// be opened. It also words the card's three sentences: when and by what the sighting was heard,
// how often the vehicle was seen, and where else each counterpart was heard.
//
// Main thread.

#include <QtCore/QObject>
#include <QtCore/QTimeZone>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/history_card_data.h"
#include "world/track_context.h"

class QelHistoryCardContext : public QObject, public QelTrackContext {
  Q_OBJECT

 public:
  QelHistoryCardContext(QelHistoryCardData data, std::optional<QelLocation> myLocation,
                        std::vector<QelNetworkConfig> configs, QTimeZone timeZone, int64_t now,
                        QObject* parent = nullptr);

  const QelHistoryCardData& data() const { return data_; }
  const QTimeZone& timeZone() const { return timeZone_; }
  int64_t now() const { return now_; }
  // A location equal to the one kept changes nothing and says nothing.
  void setMyLocation(std::optional<QelLocation> location);

  // QelTrackContext.
  bool isLive() const override { return false; }
  std::optional<QelLocation> myLocation() const override { return myLocation_; }
  uint64_t datalinkRevision() const override { return 0; }
  std::vector<std::shared_ptr<const QelDatalinkMessage>> datalinkMessages(const std::string& aircraft) const override;
  uint64_t aprsMessagesRevision() const override { return 0; }
  std::vector<QelAprsMessage> aprsMessages(const std::string& callsign) const override;
  uint64_t currentTracksRevision() const override { return 0; }
  std::vector<QelTrackRef> relatedTracks(const QelTrack& track) const override;
  bool hasPublishedTrack(const QelTrack&) const override { return true; }
  std::optional<std::string> sourceName(const QelTrack& track) const override;
  std::optional<std::string> internetServer(const QelTrack&) const override { return std::nullopt; }
  std::optional<std::string> attribution(const QelTrack& track) const override;
  void checkDeviceDatabase(const std::string&) override {}

  // "Heard at 14:05 on Monday 3 March by Roof (removed)".
  std::string heardLine() const;
  // "Seen 12 times since 3 March"; nothing below two sightings.
  std::optional<std::string> seenLine() const;
  // "Also heard by your receiver, 14:05–15:10", "Also on the internet (APRS-IS)", "Also on OGN as X".
  std::string counterpartLine(const QelTrack& track) const;
  // The first counterpart whose track has exactly this sender.
  const QelHistoryCounterpart* counterpart(const std::string& sender) const;

 Q_SIGNALS:
  void myLocationChanged();

 private:
  std::optional<std::string> ownSourceName() const;

  QelHistoryCardData data_;
  std::optional<QelLocation> myLocation_;
  std::vector<QelNetworkConfig> configs_;
  QTimeZone timeZone_;
  int64_t now_;
  std::vector<QelTrackRef> counterpartTracks_;
};
