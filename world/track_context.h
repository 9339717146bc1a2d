#pragma once
// What a view asks about a track beyond its record: its datalink and APRS messages, the source
// that heard it, the internet service behind it, the same target heard through other sources and
// the user's location. The same views serve a live track (the world answers, QelWorldTrackContext)
// and a stored sighting (the history card's context answers).
//
// Main thread. The revision getters let a view read again when the messages or tracks changed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/location.h"
#include "model/aprs/aprs_message.h"
#include "model/internet_options.h"
#include "model/source_config.h"
#include "model/track.h"
#include "world/aprs_message_lists.h"
#include "world/glider_device_lookup.h"
#include "world/track_publication.h"
#include "world/track_table.h"

struct QelDatalinkMessage;

class QelTrackContext {
 public:
  virtual ~QelTrackContext() = default;

  virtual bool isLive() const = 0;
  virtual std::optional<QelLocation> myLocation() const = 0;
  virtual uint64_t datalinkRevision() const = 0;
  // Newest first.
  virtual std::vector<std::shared_ptr<const QelDatalinkMessage>> datalinkMessages(
      const std::string& aircraft) const = 0;
  virtual uint64_t aprsMessagesRevision() const = 0;
  // Newest first.
  virtual std::vector<QelAprsMessage> aprsMessages(const std::string& callsign) const = 0;
  virtual uint64_t currentTracksRevision() const = 0;
  virtual std::vector<QelTrackRef> relatedTracks(const QelTrack& track) const = 0;
  virtual bool hasPublishedTrack(const QelTrack& track) const = 0;
  virtual std::optional<std::string> sourceName(const QelTrack& track) const = 0;
  virtual std::optional<std::string> internetServer(const QelTrack& track) const = 0;
  virtual std::optional<std::string> attribution(const QelTrack& track) const = 0;
  // Asks the OGN device database again about a glider (see QelGliderDeviceLookup); returns at
  // once, the answer is applied later.
  virtual void checkDeviceDatabase(const std::string& trackKey) = 0;
};

// The world's answers, read from the world's state on every call.
class QelWorldTrackContext final : public QelTrackContext {
 public:
  struct Sources {
    std::function<std::optional<QelLocation>()> myLocation;
    std::function<uint64_t()> datalinkRevision;
    // The datalink store's messages filed under an upper-case aircraft key, in stored order.
    std::function<std::vector<std::shared_ptr<const QelDatalinkMessage>>(const std::string&)>
        datalinkMessages;
    const QelAprsMessageLists* aprsMessages = nullptr;
    const QelTrackPublication* publication = nullptr;
    const QelTrackTable* tracks = nullptr;
    const QelOgnSendersByAddress* ognSendersByAddress = nullptr;
    std::function<std::vector<QelNetworkConfig>()> configs;
    // The recorded server of a running internet source, when any.
    std::function<std::optional<std::string>(const QelUuid&)> internetServer;
    QelGliderDeviceLookup* gliderLookup = nullptr;
  };

  explicit QelWorldTrackContext(Sources sources) : sources_(std::move(sources)) {}

  bool isLive() const override { return true; }
  std::optional<QelLocation> myLocation() const override;
  uint64_t datalinkRevision() const override;
  std::vector<std::shared_ptr<const QelDatalinkMessage>> datalinkMessages(
      const std::string& aircraft) const override;
  uint64_t aprsMessagesRevision() const override;
  std::vector<QelAprsMessage> aprsMessages(const std::string& callsign) const override;
  uint64_t currentTracksRevision() const override;
  std::vector<QelTrackRef> relatedTracks(const QelTrack& track) const override;
  bool hasPublishedTrack(const QelTrack& track) const override;
  std::optional<std::string> sourceName(const QelTrack& track) const override;
  std::optional<std::string> internetServer(const QelTrack& track) const override;
  std::optional<std::string> attribution(const QelTrack& track) const override;
  void checkDeviceDatabase(const std::string& trackKey) override;

 private:
  std::optional<QelNetworkConfig> config(const QelTrack& track) const;

  Sources sources_;
};

// The data attribution line of a source: for an internet source the line of its feed with its
// options (the feed's defaults when it stores none); nothing for a receiver source.
std::optional<std::string> qelSourceAttribution(const QelNetworkConfig& config);
