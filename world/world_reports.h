#pragma once
// What the readers report, filed into the world's parts: the target every reader build's
// callbacks reach (reader_callbacks.h). A waypoint marks its source heard, moves the user when it
// is a GPS fix and goes to the track store; an APRS packet files its message in the APRS message
// lists this part owns, and its events go to the history; a UAT uplink goes to the FIS-B store, a
// datalink message to the datalink store; raw lines and AIS safety messages go to the history.
// The status and figures a reader gives of itself are written by the source statuses.
//
// Main thread only. A report that arrives while the world terminates changes nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/location.h"
#include "world/aprs_message_lists.h"
#include "world/reader_callbacks.h"
#include "world/source_statuses.h"

class QelDatalinkFeedStore;
class QelFisbFeedStore;
class QelHistory;
class QelTrackStore;

class QelWorldReports final : public QelReaderCallbackTarget {
 public:
  // The parts the reports are filed into; each outlives this part.
  struct Environment {
    std::shared_ptr<QelClock> clock;
    QelSourceStatuses* statuses = nullptr;
    QelTrackStore* tracks = nullptr;
    QelFisbFeedStore* fisb = nullptr;
    QelDatalinkFeedStore* datalink = nullptr;
    QelHistory* history = nullptr;
    std::function<bool()> isTerminating;
    // A GPS fix or the location service's answer: the user's new location.
    std::function<void(const QelLocation&)> setMyLocation;
    // Called after the APRS message lists changed.
    std::function<void()> aprsMessagesChanged;
  };

  explicit QelWorldReports(Environment environment);

  QelWorldReports(const QelWorldReports&) = delete;
  QelWorldReports& operator=(const QelWorldReports&) = delete;

  // Files one report under its track key, merges it, tells the history and schedules a
  // publication.
  void ingest(const QelWaypoint& waypoint, QelWorldSourceName source,
              const QelNetworkConfig& config) override;
  void applyLocation(const QelLocation& location) override;

  // An AIS message 12 or 14: ingested as "ais", and recorded as an event with its sentences.
  void handleAisSafety(const QelWaypoint& waypoint, const std::vector<std::string>& sentences,
                       const QelNetworkConfig& config) override;
  // A receiver AIS source's raw line, for the history (which keeps it only while the source records).
  void handleRawLine(const std::string& line, QelDate time, const QelNetworkConfig& config) override;
  // An APRS packet of a receiver or APRS-IS source: its message filed, its waypoint ingested as
  // "aprs" (a grid-square position never replaces a finer one), its history events recorded, a
  // killed object expired at once; then the same for each packet it wrapped.
  void handleAprsPacket(const QelAprsPacket& packet, const QelNetworkConfig& config) override;
  // A UAT ground uplink: filed in the FIS-B store, its products recorded, a publication requested.
  void handleUplink(const QelUatUplink& uplink, const QelNetworkConfig& config) override;
  // A datalink message: filed in the datalink store, its summaries merged into the aircraft
  // tracks, its ADS-C position ingested, its event and attachments recorded, a publication
  // requested.
  void handleDatalinkMessage(const QelDatalinkMessage& message, const QelNetworkConfig& config) override;
  // An unreadable ACARS or VDL2 line: counted for its source, the datalink view told.
  void countUnreadableLine(const QelNetworkConfig& config) override;
  // Merges a datalink summary into the aircraft track filed under `sender`, records the track when
  // the summary brought news or the track is due, and schedules a publication.
  void applyDatalinkSummary(const QelDatalinkSummary& summary, const std::string& sender);

  // APRS messages (kept in memory only): files a message and answers true; a repeat within its
  // window changes nothing and answers false.
  bool addAprsMessage(const QelAprsMessage& message);
  const QelAprsMessageLists& aprsMessages() const { return aprsMessages_; }
  void clearAprsMessages() { aprsMessages_.clear(); }

  // Status and figures: the source statuses write them (source_statuses.h). Only the source's
  // current reader build may write; connecting never replaces retrying; an equal status is not
  // written again.
  void setSourceStatus(const QelSourceStatus& status, const QelUuid& id, const QelUuid& instance) {
    statuses().setSourceStatus(status, id, instance);
  }
  void applyTcpState(const QelTcpReader::State& state, const QelNetworkConfig& config,
                     const QelUuid& instance) override {
    statuses().applyTcpState(state, config, instance);
  }
  // The receiver box's Bluetooth bridge: the TCP reader's states, or (no state) scanning for the
  // box, which reads as connecting.
  void applyBleState(const std::optional<QelTcpReader::State>& state, const QelNetworkConfig& config,
                     const QelUuid& instance) override {
    statuses().applyBleState(state, config, instance);
  }
  void applyScannerState(QelSourceStatuses::ScannerState state, const QelNetworkConfig& config,
                         const QelUuid& instance) override {
    statuses().applyScannerState(state, config, instance);
  }
  // A Remote ID sniffer's hello, from the source's current reader only; a repeat changes nothing.
  void handleRemoteIdHello(const QelRemoteIdReceiverInfo& info, const QelUuid& id,
                           const QelUuid& instance) override {
    statuses().handleRemoteIdHello(info, id, instance);
  }
  void applyPollState(const QelHttpPollReader::State& state, const QelNetworkConfig&,
                      const QelUuid& configId, const QelUuid& instance) override {
    statuses().applyPollState(state, configId, instance);
  }
  void applyPollBudget(const QelPollState& budget, const QelUuid& configId,
                       const QelUuid& instance) override {
    statuses().applyPollBudget(budget, configId, instance);
  }
  void countInternetBytes(int64_t bytes, double seconds, const QelUuid& configId,
                          const QelUuid& instance) override {
    statuses().countInternetBytes(bytes, seconds, configId, instance);
  }
  void applyAdsbDocument(const QelAdsbJsonDocument& document, const QelUuid& configId,
                         const QelUuid& instance) override {
    statuses().applyAdsbDocument(document, configId, instance);
  }
  void applyGtfsFeed(int64_t vehicleCount, int64_t leftOut, const QelUuid& configId,
                     const QelUuid& instance) override {
    statuses().applyGtfsFeed(vehicleCount, leftOut, configId, instance);
  }
  void applyAprsIsEvent(const QelAprsIsProtocol::Event& event, const QelUuid& configId,
                        const QelUuid& instance) override {
    statuses().applyAprsIsEvent(event, configId, instance);
  }
  void applyOgnRefusedFirehose(const QelUuid& configId, const QelUuid& instance) override {
    statuses().applyOgnRefusedFirehose(configId, instance);
  }
  void applyOgnDeviceDatabase(bool ready, const QelUuid& configId, const QelUuid& instance) override {
    statuses().applyOgnDeviceDatabase(ready, configId, instance);
  }

 private:
  bool isTerminating() const { return environment_.isTerminating && environment_.isTerminating(); }
  QelSourceStatuses& statuses() { return *environment_.statuses; }

  Environment environment_;
  QelAprsMessageLists aprsMessages_;
};
