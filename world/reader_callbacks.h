#pragma once
// The callbacks the world hands every reader it builds. A callback carries no decision of its
// own: it calls the world's handler on the main thread. Everything of one reader build crosses
// through one QelMainThreadHandoff, the build's handoff(), so the world sees that reader's values
// in the order the reader emitted them, a lagging main thread (or the world's closed intake gate)
// holds the reader back instead of queueing without bound, and nothing runs once the build is
// stopped. Each value crosses once:
//   - the transport's callbacks (connection and poll state, request budget, byte counts) are
//     called on the transport's thread; each copies its value and posts it through the hand-over;
//   - the decoder's callbacks (reports, documents, unreadable lines, hellos) run the world's
//     handler at once. The decoder calls them in the work it posts through handoff() with the
//     decoded value moved in, so a report is never copied on its way and never posted twice;
//   - the raw lines a decoder hands over for the history are called on its thread and posted
//     through the hand-over like the transport's values, so a flood of them is held back with
//     the reports (and by the history's full inbox, through the world's intake gate).
//
// The world is held weakly, through a small box it clears when it goes: a callback never keeps
// the world alive, and a value that arrives after the world is gone ends without effect. A
// callback describes its source by the configuration taken when the reader was built, shared by
// every callback of the build; the state and bookkeeping callbacks also carry the build's
// `instance`, so the world can drop what a replaced build still reports.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/executor.h"
#include "common/location.h"
#include "common/uuid.h"
#include "feeds/adsb/adsb_json_waypoint_reader.h"
#include "feeds/aprs/aprs_is_protocol.h"
#include "feeds/bluetooth/ble_reader.h"
#include "feeds/ogn/ogn_waypoint_reader.h"
#include "feeds/transit/gtfs_realtime_waypoint_reader.h"
#include "model/aprs/aprs_packet.h"
#include "model/records/datalink_message.h"
#include "model/records/remote_id_receiver_info.h"
#include "model/records/uat_uplink.h"
#include "model/source_config.h"
#include "model/waypoint.h"
#include "sources/counting_reader.h"
#include "sources/handoff_gate.h"
#include "sources/http_poll_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/poll_state.h"
#include "sources/tcp_reader.h"
#include "world/source_names.h"
#include "world/source_statuses.h"

// The world's handlers, on the main thread.
class QelReaderCallbackTarget {
 public:
  virtual ~QelReaderCallbackTarget() = default;

  virtual void ingest(const QelWaypoint& waypoint, QelWorldSourceName source,
                      const QelNetworkConfig& config) = 0;
  virtual void applyTcpState(const QelTcpReader::State& state, const QelNetworkConfig& config,
                             const QelUuid& instance) = 0;
  // The receiver box's Bluetooth bridge: the TCP reader's states, or (no state) scanning for the
  // box.
  virtual void applyBleState(const std::optional<QelTcpReader::State>&, const QelNetworkConfig&,
                             const QelUuid&) {}
  virtual void applyPollState(const QelHttpPollReader::State& state, const QelNetworkConfig& config,
                              const QelUuid& configId, const QelUuid& instance) = 0;
  virtual void applyPollBudget(const QelPollState& budget, const QelUuid& configId,
                               const QelUuid& instance) = 0;
  virtual void countInternetBytes(int64_t bytes, double seconds, const QelUuid& configId,
                                  const QelUuid& instance) = 0;
  virtual void applyAdsbDocument(const QelAdsbJsonDocument& document, const QelUuid& configId,
                                 const QelUuid& instance) = 0;
  virtual void applyLocation(const QelLocation& location) = 0;
  // The reports that are more than a waypoint; a target that takes none keeps these no-ops.
  virtual void handleAprsPacket(const QelAprsPacket&, const QelNetworkConfig&) {}
  virtual void handleAisSafety(const QelWaypoint&, const std::vector<std::string>&, const QelNetworkConfig&) {}
  virtual void handleUplink(const QelUatUplink&, const QelNetworkConfig&) {}
  virtual void handleDatalinkMessage(const QelDatalinkMessage&, const QelNetworkConfig&) {}
  virtual void countUnreadableLine(const QelNetworkConfig&) {}
  // A receiver's raw line for the history, with the time it was read.
  virtual void handleRawLine(const std::string&, QelDate, const QelNetworkConfig&) {}
  virtual void handleRemoteIdHello(const QelRemoteIdReceiverInfo&, const QelUuid&, const QelUuid&) {}
  virtual void applyScannerState(QelSourceStatuses::ScannerState, const QelNetworkConfig&, const QelUuid&) {}
  virtual void applyGtfsFeed(int64_t, int64_t, const QelUuid&, const QelUuid&) {}
  virtual void applyAprsIsEvent(const QelAprsIsProtocol::Event&, const QelUuid&, const QelUuid&) {}
  virtual void applyOgnRefusedFirehose(const QelUuid&, const QelUuid&) {}
  virtual void applyOgnDeviceDatabase(bool, const QelUuid&, const QelUuid&) {}
};

// The weak world: set once (when made or, for a target made after its readers' environment, by
// set()), cleared by the world when it goes. Main thread only.
class QelWorldBox {
 public:
  explicit QelWorldBox(QelReaderCallbackTarget* world) : world_(world) {}
  QelReaderCallbackTarget* world() const { return world_; }
  void set(QelReaderCallbackTarget* world) { world_ = world; }
  void clear() { world_ = nullptr; }

 private:
  QelReaderCallbackTarget* world_;
};

// The callbacks of one reader build.
class QelReaderCallbacks {
 public:
  // `mainThread` null: the Qt main thread. `intake` null: the main thread never pauses this
  // build's hand-over.
  QelReaderCallbacks(std::shared_ptr<QelWorldBox> world, QelNetworkConfig config, QelUuid instance,
                     std::shared_ptr<QelExecutor> mainThread = nullptr,
                     std::shared_ptr<QelHandoffGate> intake = nullptr);
  ~QelReaderCallbacks();

  QelReaderCallbacks(const QelReaderCallbacks&) = delete;
  QelReaderCallbacks& operator=(const QelReaderCallbacks&) = delete;

  // The hand-over of this build: decoders post their values through it and call the decoder's
  // callbacks below in that work.
  const std::shared_ptr<QelMainThreadHandoff>& handoff() const { return handoff_; }

  // The transport's callbacks, called on its thread; they cross by themselves. ------------------

  // Connection and poll state, with the configuration and the instance.
  QelTcpReader::StateHandler tcpState() const;
  // A bridge reader's state, as the TCP reader's state it matches (scanning for the box: none).
  QelBleReader::StateHandler bleState() const;
  static std::optional<QelTcpReader::State> tcpStateOf(const QelBleReader::State& state);
  QelHttpPollReader::StateHandler pollState() const;
  // Internet bookkeeping, with the source's identifier and the instance.
  QelHttpPollReader::BudgetHandler pollBudget() const;
  QelCountingReader::CountHandler byteCount() const;
  // This computer's Remote ID scanner's state, with the configuration and the instance.
  std::function<void(QelSourceStatuses::ScannerState)> scannerState() const;

  // The decoder's callbacks, called on the main thread in work posted through handoff(). --------

  // Report callbacks: the world ingests the waypoint under `source` with the configuration.
  std::function<void(const QelWaypoint&)> waypoint(QelWorldSourceName source) const;
  // An internet aircraft document, with the source's identifier and the instance.
  std::function<void(const QelAdsbJsonDocument&)> adsbDocument() const;
  // A GTFS-Realtime document's counts: the world takes the number of waypoints, with the source's
  // identifier and the instance.
  QelGtfsRealtimeWaypointReader::FeedHandler gtfsFeed() const;
  // The reports that are more than a waypoint, with the configuration.
  std::function<void(const QelAprsPacket&)> aprsPacket() const;
  std::function<void(const QelWaypoint&, const std::vector<std::string>&)> aisSafety() const;
  std::function<void(const QelUatUplink&)> uplink() const;
  std::function<void(const QelDatalinkMessage&)> datalinkMessage() const;
  // Every unreadable line of a datalink reader is counted for its source (the flag, true for a
  // reader's first such line, plays no part).
  std::function<void(const std::string&, bool)> datalinkInvalidLine() const;
  // A Remote ID sniffer's hello, with the source's identifier and the instance.
  std::function<void(const QelRemoteIdReceiverInfo&)> remoteIdHello() const;
  // An APRS-IS client's login answer, refusal or wait for a centre, with the source's identifier
  // and the instance.
  std::function<void(const QelAprsIsProtocol::Event&)> aprsIsEvent() const;
  // An OGN reader's session events (as aprsIsEvent), its refusal of the full feed and whether the
  // device database is ready, with the source's identifier and the instance.
  std::function<void(const QelOgnWaypointReader::Event&)> ognEvent() const;

  // A polled document its decoder cannot read (a web page where the feed should be): the source
  // shows the decoder's text as a failed poll does, until a document is read again.
  std::function<void(const std::string&)> invalidDocument() const;
  // Invalid lines and frames have no effect in the world: not counted, not shown, not stored.
  static std::function<void(const std::string&)> ignoredLine();
  // The raw lines of a receiver AIS source, for the history: called on the reader's thread, each
  // line crosses through handoff() with its time (see above).
  std::function<void(const std::string&, QelDate)> rawLine() const;

  // Drops what waits and returns when nothing of this build runs any more; afterwards nothing the
  // build hands over reaches the world. Call it before stopping the reader.
  void stop();

  const QelNetworkConfig& config() const { return *config_; }
  const QelUuid& instance() const { return instance_; }
  // Values handed over and not yet handled on the main thread (any thread).
  size_t pendingCount() const;

 private:
  std::shared_ptr<QelWorldBox> world_;
  const std::shared_ptr<const QelNetworkConfig> config_;
  const QelUuid instance_;
  std::shared_ptr<QelMainThreadHandoff> handoff_;
};

// The location service's handler: each fix crosses to the main thread in order.
class QelLocationCallback {
 public:
  explicit QelLocationCallback(std::shared_ptr<QelWorldBox> world,
                               std::shared_ptr<QelExecutor> mainThread = nullptr);
  std::function<void(const QelLocation&)> handler() const;
  void stop();

 private:
  std::shared_ptr<QelWorldBox> world_;
  std::shared_ptr<QelMainThreadHandoff> handoff_;
};
