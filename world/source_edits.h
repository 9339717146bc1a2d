#pragma once
// The edits of the configured sources that the Sources window, the source pages and the set-up
// guide make, and the two start-up steps that edit the stored list (the old ADS-B port moved, the
// local Remote ID source added). Every edit reads the list anew from the settings, changes it and
// ends in one commit: the list stored and handed to the history, a reconciliation pass requested
// and a track publication scheduled (the display filter follows the sources).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uuid.h"
#include "model/feed.h"
#include "model/internet_options.h"
#include "model/source_config.h"
#include "world/world_receivers.h"

class QelHistory;
class QelWorldSettings;

class QelSourceEdits {
 public:
  // The name of the local Remote ID source added at first start, and the name earlier versions
  // gave it, which reads as the current one (QelWorldSettings::networkConfigs).
  static constexpr std::string_view kLocalSourceName = "This Device";
  static constexpr std::string_view kFormerLocalSourceName = "This Computer";
  static constexpr const char* kAdsbJsonPortMigratedKey = "adsbJsonPortMigrated";

  struct Environment {
    QelWorldSettings* settings = nullptr;  // required; outlives the edits
    QelHistory* history = nullptr;         // required; outlives the edits
    // A reconciliation pass and a track publication, requested after each commit.
    std::function<void()> updateConnections;
    std::function<void()> schedulePublishTracks;
  };

  explicit QelSourceEdits(Environment environment) : environment_(std::move(environment)) {}

  // The configured sources, decoded anew at every read.
  std::vector<QelNetworkConfig> networkConfigs() const;
  // Stores the list and hands it to the history.
  void setNetworkConfigs(const std::vector<QelNetworkConfig>& configs);

  void setSourceEnabled(const QelUuid& id, bool enabled);
  void setRecordsHistory(bool records, const std::vector<QelUuid>& ids);
  void saveSource(const QelNetworkConfig& config);
  void removeSources(const std::vector<QelUuid>& ids);
  // Writes the receiver editor's draft over the receiver's sources (new ones for feeds switched
  // on); answers the key of the receiver as saved.
  std::optional<std::string> applyReceiverDraft(const QelReceiverDraft& draft,
                                                const std::optional<QelReceiver>& receiver);
  // Switches on, or adds, the receiver's sources of the feeds a receiver box offers; answers the
  // feeds it changed.
  std::vector<QelFeed> enableReceiverFeeds(const std::vector<std::pair<QelFeed, int64_t>>& feeds,
                                           const QelReceiver& receiver);
  // The internet feeds that another source already takes, so no second source of it is offered.
  std::set<QelInternetFeed> takenInternetFeeds(const std::optional<QelNetworkConfig>& editing) const;

  // Start-up steps: the ADS-B sources still on the old port move to the new one (once), and the
  // local Remote ID source is added when it was never added.
  void migrateAdsbJsonPort();
  void addLocalSource();

 private:
  // Edits of the configured list end here: store, reconcile, publish.
  void commit(const std::vector<QelNetworkConfig>& configs);

  Environment environment_;
};
