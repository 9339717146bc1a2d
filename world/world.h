#pragma once
// The live world: the one observable model of the running system. It is a facade over parts that
// own their state, each a class of its own: the source supervisor (the running readers, the reader
// factory, reconciliation, the per-source status and figures), the track store (ingestion,
// expiry, the published track lists, identity keys), the feed stores (datalink, FIS-B, APRS
// message lists) and the base map. The world names their operations and observed fields, turns
// their notices into its change signals, and owns what is its alone: the start-up and shut-down
// runs, the upkeep timers, the location service and the user's location. It exposes the user's
// display and internet switches (stored in the settings only).
//
// A new feed adds a reader (an entry of the reader factory's table) and, when it keeps more than
// tracks, a store; the world only forwards its reader callbacks to them.
//
// Everything here runs on the main (GUI) thread. Readers run on threads of their own and reach the
// world only through their callbacks, which cross to the main thread (reader_callbacks.h). Work
// that takes long is a chain of main-thread steps, never a blocking wait: set-up (setup()),
// reconciliation passes (updateConnections()), restarts and shut-down (terminate()) each post
// their steps to the main thread and re-check isTerminating() after every wait. The one blocking
// call is a reader's stop(), which is quick.
//
// Observation: every group of observed fields has one change signal, emitted only when a value
// really changed (loadError, the timers and the map geometry excepted: every assignment notifies).
//
// Time comes from the injected clock; the publication and the deferred stores sleep on a delay
// queue of that clock, so tests advance a manual clock instead of waiting.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkRequest>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "common/internet_conditions.h"
#include "common/location.h"
#include "common/mercator_projection.h"
#include "common/roadway.h"
#include "common/timer.h"
#include "common/uuid.h"
#include "map/aeroway.h"
#include "map/boundary.h"
#include "map/map_geometry.h"
#include "model/records/aircraft.h"
#include "sources/data_reader.h"
#include "sources/handoff_gate.h"
#include "sources/http_poll_reader.h"
#include "model/internet_options.h"
#include "model/source_config.h"
#include "sources/source_status.h"
#include "sources/tcp_reader.h"
#include "model/aprs/aprs_packet.h"
#include "model/records/datalink_summary.h"
#include "model/records/remote_id_receiver_info.h"
#include "model/records/uat_uplink.h"
#include "world/aprs_message_lists.h"
#include "world/base_map.h"
#include "world/datalink_feed_store.h"
#include "world/deferred_store_tasks.h"
#include "world/deferred_task.h"
#include "world/fisb_feed_store.h"
#include "world/glider_device_lookup.h"
#include "world/reader_callbacks.h"
#include "world/reader_factory.h"
#include "world/source_names.h"
#include "world/source_statuses.h"
#include "world/source_supervisor.h"
#include "world/track_context.h"
#include "world/track_publication.h"
#include "world/track_store.h"
#include "world/track_table.h"
#include "world/world_receivers.h"
#include "world/world_settings.h"

class QelGtfsStaticStore;
class QelOgnDeviceDatabase;
class QelHistory;
class QelLocationService;
class QelSettings;

class QelWorld : public QObject, public QelReaderCallbackTarget {
  Q_OBJECT

 public:
  // One running source, and what builds the reader of each source type (reader_factory.h).
  using Reader = QelRunningSource;
  using ReaderTable = QelReaderFactory::Table;
  // This computer's own Remote ID scanner, as its Bluetooth reports.
  using ScannerState = QelSourceStatuses::ScannerState;

  // The most live tracks the world holds, in all (track_cap.h): far above the busiest real feed,
  // far below what would exhaust memory.
  static constexpr size_t kTrackLimit = 100'000;

  // What the world is made with. The application passes nothing; tests give their own settings,
  // history, clock, main-thread executor and location manager.
  struct Environment {
    QelSettings* settings = nullptr;  // null: QelSettings::shared()
    QelHistory* history = nullptr;    // null: QelHistory::shared()
    std::shared_ptr<QelClock> clock = QelSystemClock::shared();
    std::shared_ptr<QelExecutor> mainThread;               // null: the Qt main thread
    std::shared_ptr<QelInternetConditions> conditions;     // null: the shared conditions
    // The delay queue wakes itself with a QTimer; tests turn that off and call runDelays().
    bool delaysWakeWithTimer = true;
    // Makes the location service with the world's handler; null: the platform's.
    std::function<std::unique_ptr<QelLocationService>(std::function<void(const QelLocation&)>)>
        makeLocationService;
    // Loads the shipped base map at set-up; tests without the map turn it off.
    bool loadsBaseMap = true;
    // The Bluetooth scanner and bridge, until the Bluetooth issue gives their types: the world
    // starts the scan at set-up and stops it and ends the bridge at shut-down.
    std::function<void()> startBluetoothScan;
    std::function<void()> stopBluetoothScan;
    std::function<void()> terminateBluetoothBridge;
    // The link of the sources read through a receiver box's Bluetooth bridge; the default is the
    // application's shared link.
    QelBleReader::Environment bluetoothBridge;
    // The OGN device database as the reload's privacy pass and the track inspector's look-up ask
    // it; null: over `ognDevices`.
    std::shared_ptr<QelGliderDevices> gliderDevices;
    // The most live tracks (kTrackLimit); tests lower it.
    size_t trackLimit = kTrackLimit;
    // The GTFS static names of the transit sources; null: the shared store.
    std::shared_ptr<QelGtfsStaticStore> gtfsStaticStore;
    // The OGN device database of the OGN sources' readers, whose changes the history hears of;
    // null: the process's shared one.
    std::shared_ptr<QelOgnDeviceDatabase> ognDevices;
    // The network path the polled internet feeds consult; null: the shared one.
    std::shared_ptr<QelNetworkPathProviding> networkPath;
    // Tests: the polled internet feeds also poll plain http on this machine.
    bool allowsLoopbackHttp = false;
  };

  // The repeat intervals of the three upkeep timers, in seconds.
  static constexpr double kTrackTimerInterval = 15.0;
  static constexpr double kLocationTimerInterval = 600.0;
  static constexpr double kFisbTimerInterval = 10.0;
  // The name of the local Remote ID source added at first start.
  static constexpr std::string_view kLocalSourceName = "This Computer";
  static constexpr const char* kAdsbJsonPortMigratedKey = "adsbJsonPortMigrated";

  // The process's one world over the application's environment, made on first use.
  static QelWorld& shared();

  QelWorld();
  explicit QelWorld(Environment environment, QObject* parent = nullptr);
  // Releases its fields; the readers still running stop as they go. Call terminate() first.
  ~QelWorld() override;

  QelWorld(const QelWorld&) = delete;
  QelWorld& operator=(const QelWorld&) = delete;

  // Start-up and shut-down (world_setup.cpp) ----------------------------------------------------

  // Runs the start-up once: migrates the old ADS-B port, adds the local Remote ID source, opens the
  // history, loads the base map and the recent tracks, starts the readers, the location service,
  // the Bluetooth scan and the three upkeep timers. `done` runs on the main thread when the one
  // run has ended (at once when it already has, or when the world is quitting).
  void setup(std::function<void()> done = {});
  // Requests one reconciliation pass; passes run one after another, each seeing the configured
  // sources of the moment it begins.
  void updateConnections();
  // After set-up, starts every running reader again, one at a time.
  void restartReaders();
  // Runs the shut-down once: stops the timers, the publications, the location service and the
  // Bluetooth scan, saves what must be saved, waits for set-up and the passes, stops the readers
  // one at a time and finishes the history last. `done` runs when it has ended.
  void terminate(std::function<void()> done = {});
  bool isTerminated() const { return terminated_; }

  // Start-up steps, public so the application shell and tests can name them.
  void migrateAdsbJsonPort();
  void addLocalSource();

  // Observed state ----------------------------------------------------------------------------

  bool isSetup() const { return isSetup_; }
  bool isLoaded() const { return isLoaded_; }
  void setIsLoaded(bool loaded);
  bool isTerminating() const { return isTerminating_; }
  const std::optional<std::string>& loadError() const { return loadError_; }

  const std::shared_ptr<QelTimer>& trackTimer() const { return trackTimer_; }
  const std::shared_ptr<QelTimer>& locationTimer() const { return locationTimer_; }
  const std::shared_ptr<QelTimer>& fisbTimer() const { return fisbTimer_; }

  // The base map (base_map.h).
  const std::vector<QelBoundary>& boundaries() const { return baseMap_->boundaries(); }
  const std::vector<QelAeroway>& aeroways() const { return baseMap_->aeroways(); }
  const std::vector<QelRoadway>& roadways() const { return baseMap_->roadways(); }
  const QelMercatorProjection& map() const { return baseMap_->map(); }
  void setMap(const QelMercatorProjection& map) { baseMap_->setMap(map); }
  const std::shared_ptr<const QelMapGeometry>& mapGeometry() const { return baseMap_->geometry(); }

  // The published lists (immutable snapshots) and their revisions.
  const QelTrackSnapshot& currentTracksSortedForDrawing() const { return publication().currentTracks(); }
  const QelTrackSnapshot& expiredTracksSortedForDrawing() const { return publication().expiredTracks(); }
  const QelTrackSnapshot& tracksSortedForSelecting() const { return publication().tracksForSelecting(); }
  const QelTrackSenderSnapshot& tracksBySenderForSelecting() const { return publication().tracksBySender(); }
  uint64_t currentTracksRevision() const { return publication().currentTracksRevision(); }
  uint64_t expiredTracksRevision() const { return publication().expiredTracksRevision(); }

  QelLocationService* locationService() const { return locationService_.get(); }
  bool isBluetoothScanning() const { return bluetoothScanning_; }
  bool usesBluetoothTransport() const { return usesBluetoothTransport_; }
  void setUsesBluetoothTransport(bool uses);

  // The per-source tables (source_statuses.h).
  using SourceStatusMap = QelSourceStatuses::StatusMap;
  using SourceDateMap = QelSourceStatuses::DateMap;
  using SourceFormatMap = QelSourceStatuses::FormatMap;
  using InternetSourceMap = QelSourceStatuses::InternetSourceMap;
  using RemoteIdReceiverMap = QelSourceStatuses::RemoteIdReceiverMap;
  const SourceStatusMap& sourceStatus() const { return statuses().status(); }
  const SourceDateMap& sourceLastHeard() const { return statuses().lastHeard(); }
  const SourceFormatMap& sourceFormat() const { return statuses().format(); }
  const InternetSourceMap& internetSources() const { return statuses().internetSources(); }
  // What each running Remote ID sniffer source said about itself in its latest hello.
  const RemoteIdReceiverMap& remoteIdReceivers() const { return statuses().remoteIdReceivers(); }

  uint64_t aprsMessagesRevision() const { return aprsMessages_.revision(); }
  uint64_t fisbRevision() const { return fisb_->revision(); }
  // The published FIS-B store (replaced whole by each publication) and the working one.
  const std::shared_ptr<const QelFisbStore>& fisb() const { return fisb_->published(); }
  const QelFisbStore& fisbStorage() const { return fisb_->storage(); }
  // The datalink store; views read it after datalinkChanged.
  const QelDatalinkStore& datalinkStore() const { return datalink_->store(); }
  uint64_t datalinkRevision() const { return datalink_->revision(); }

  const std::optional<QelLocation>& myLocation() const { return myLocation_; }
  // Stores the location (a change notifies) and, when it differs from the one before, hands it to
  // the internet conditions and to the readers that follow the user's location.
  void setMyLocation(std::optional<QelLocation> location);

  // Settings (stored in the settings only) ------------------------------------------------------

  QelWorldSettings& settings() { return *settings_; }
  bool setting(QelWorldSettings::Key key) const { return settings_->value(key); }
  // Stores a switch; "showInternet", "internetSourcesEnabled" and "useCellularForInternet" then do
  // their part (publication, reconciliation and the history, the internet readers).
  void setSetting(QelWorldSettings::Key key, bool on);
  bool internetSourcesEnabled() const { return setting(QelWorldSettings::Key::internetSourcesEnabled); }
  void setInternetSourcesEnabled(bool on);
  void setShowInternet(bool on);
  void setUseCellularForInternet(bool on);

  // The configured sources, decoded anew at every read.
  std::vector<QelNetworkConfig> networkConfigs() const { return settings_->networkConfigs(); }
  // Stores the list and hands it to the history.
  void setNetworkConfigs(const std::vector<QelNetworkConfig>& configs);

  // Tracks ------------------------------------------------------------------------------------

  // The tracks, the limit on them, their record times and the OGN index (track_store.h).
  const QelTrackStore& trackStore() const { return *tracks_; }
  const QelTrackTable& tracksStorage() const { return tracks_->tracks(); }
  // Marks the tracks dirty and makes sure one publication is pending.
  void schedulePublishTracks() { tracks_->schedulePublish(); }
  void schedulePublishFisb();
  void schedulePublishDatalink();
  // Writes the learned datalink registrations about 30 s after the first request, together with
  // every one learned since.
  void scheduleSaveLearnedRegistrations();
  const QelDeferredStoreTasks& deferredStoreTasks() const { return *storeTasks_; }
  // The datalink store's learned registrations: those stored under "datalinkRegistrations" when
  // the world was made and every one learned since. Saved at shut-down.
  const QelLearnedRegistrations& learnedRegistrations() const { return datalink_->learnedRegistrations(); }
  // Empties what has been heard; keeps what is configured.
  void clearMap();

  // APRS messages (kept in memory only) ----------------------------------------------------------

  // Files a message and answers true; a repeat within its window changes nothing and answers false.
  bool addAprsMessage(const QelAprsMessage& message);
  // The messages a call sign sent or received, newest first; the call sign is used unchanged.
  std::vector<QelAprsMessage> aprsMessages(const std::string& callsign) const {
    return aprsMessages_.messages(callsign);
  }

  // Datalink ----------------------------------------------------------------------------------

  // Merges a datalink summary into the aircraft track filed under `sender`, records the track when
  // the summary brought news or the track is due, and schedules a publication.
  void applyDatalinkSummary(const QelDatalinkSummary& summary, const std::string& sender);
  // An unreadable ACARS or VDL2 line: counted for its source, the datalink view told.
  void countUnreadableLine(const QelNetworkConfig& config) override;

  // Queries (read only) --------------------------------------------------------------------------

  // A source other than this computer's own scanner, or that scanner enabled.
  bool hasSources() const;
  bool hasDatalinkSources() const;
  bool hasInternetSources() const;
  int64_t unreadableDatalinkLines() const;
  // The aircraft track under the upper-cased key; nothing for another kind.
  QelTrackRef trackForKey(const std::string& key) const;
  // The first configured source of the track; nothing without one.
  std::optional<QelNetworkConfig> configFor(const QelTrack& track) const;
  // The other live tracks of the same target.
  std::vector<QelTrackRef> relatedTracks(const QelTrack& track) const;
  // Whether a track of the track's sender is published.
  bool isShown(const QelTrack& track) const;
  // The sender of the aircraft flying `flight` (see QelWorldQueries::aircraftSender).
  std::optional<std::string> aircraftSender(const std::string& flight, QelDate at) const;
  // What the track inspector asks about a live track.
  QelTrackContext& trackContext() { return *trackContext_; }
  // Asks the OGN device database again about a glider not found before; the answer comes later.
  void checkDeviceDatabase(const std::string& trackKey);

  // Ingestion (world_reports.cpp; the tracks' part in track_store_ingest.cpp) -------------------

  // Files one report under its track key, merges it, tells the history and schedules a
  // publication.
  void ingest(const QelWaypoint& waypoint, QelWorldSourceName source,
              const QelNetworkConfig& config) override;
  // The location service's handler; callable from any thread.
  void locationDidUpdate(double latitude, double longitude);
  void applyLocation(const QelLocation& location) override;

  // Reader callbacks: the reports that are more than a waypoint (world_reports.cpp) --------------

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

  // Reader callbacks: status and figures (the source statuses, source_statuses.h) ---------------

  // The one writer of sourceStatus for reader callbacks: only the source's current reader build
  // may write; connecting never replaces retrying; an equal status is not written again.
  void setSourceStatus(const QelSourceStatus& status, const QelUuid& id,
                       const QelUuid& instance) {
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
  void applyScannerState(ScannerState state, const QelNetworkConfig& config,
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
  void applyGtfsFeed(int64_t vehicleCount, const QelUuid& configId,
                     const QelUuid& instance) override {
    statuses().applyGtfsFeed(vehicleCount, configId, instance);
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

  // Readers (the source supervisor, source_supervisor.h) -----------------------------------------

  // The running readers, their factory, the per-source tables and the intake gate.
  QelSourceSupervisor& sourceSupervisor() { return *sources_; }
  const std::unordered_map<QelUuid, Reader>& readers() const { return sources_->readers(); }
  ReaderTable& readerTable() { return sources_->factory().table(); }
  // Stops every internet reader, then runs a pass that builds them again.
  void restartInternetReaders() { sources_->restartInternetReaders(); }

  // Periodic upkeep (world_setup.cpp) -----------------------------------------------------------

  void expireTracks();
  void requestLocation();
  void publishFisbTick();

  // Source bookkeeping (world_sources.cpp) ------------------------------------------------------

  bool isSourceActive(const QelNetworkConfig& config) const {
    return sources_->isSourceActive(config);
  }
  QelSourceStatus statusOfSource(const QelNetworkConfig& config) const {
    return sources_->statusOfSource(config);
  }
  void setSourceEnabled(const QelUuid& id, bool enabled);
  void setRecordsHistory(bool records, const std::vector<QelUuid>& ids);
  void saveSource(const QelNetworkConfig& config);
  void removeSources(const std::vector<QelUuid>& ids);
  std::optional<std::string> applyReceiverDraft(const QelReceiverDraft& draft,
                                                const std::optional<QelReceiver>& receiver);
  std::vector<QelFeed> enableReceiverFeeds(const std::vector<std::pair<QelFeed, int64_t>>& feeds,
                                           const QelReceiver& receiver);
  std::set<QelInternetFeed> takenInternetFeeds(const std::optional<QelNetworkConfig>& editing) const;

  // Plumbing ------------------------------------------------------------------------------------

  QelHistory& history() const { return *history_; }
  const std::shared_ptr<QelClock>& clock() const { return clock_; }
  const std::shared_ptr<QelInternetConditions>& conditions() const { return conditions_; }
  const std::shared_ptr<QelExecutor>& mainThread() const { return mainThread_; }
  // Runs the publications and deferred stores that are due by the clock (tests).
  size_t runDelays() { return delays_.runDue(); }
  QelDelayQueue& delays() { return delays_; }

 Q_SIGNALS:
  void setupStateChanged();         // isSetup, isLoaded, isTerminating, loadError
  void timersChanged();             // the three timers
  void mapChanged();                // boundaries, aeroways, roadways, map, mapGeometry
  void tracksChanged();             // currentTracksRevision, expiredTracksRevision
  void servicesChanged();           // locationService, the Bluetooth scan, usesBluetoothTransport
  void sourceStatusChanged();
  void sourceLastHeardChanged();
  void sourceFormatChanged();
  void internetSourcesChanged();
  void remoteIdReceiversChanged();
  void aprsMessagesChanged();
  void fisbChanged();
  void datalinkChanged();
  void myLocationChanged();
  void settingChanged(QelWorldSettings::Key key);
  void networkConfigsChanged();

 private:
  // Set-up steps, one main-thread step each (world_setup.cpp).
  void load();
  void finishLoad();
  void startReaders();
  void startServices();
  void startTimers();
  void endSetup();
  void post(std::function<void()> work);
  void terminationBody();

  // Observed writes; each notifies only on a real change.
  void setIsSetup(bool value);
  void setIsTerminating(bool value);
  // Edits of the configured list end here: store, reconcile, publish.
  void commit(const std::vector<QelNetworkConfig>& configs);

  const QelTrackPublication& publication() const { return tracks_->publication(); }
  QelSourceStatuses& statuses() { return sources_->statuses(); }
  const QelSourceStatuses& statuses() const { return sources_->statuses(); }

  Environment environment_;
  std::shared_ptr<QelClock> clock_;
  std::shared_ptr<QelExecutor> mainThread_;
  // The base map's loading and the reload's database load; cancelled at termination.
  std::shared_ptr<QelWorldBackground> background_ = std::make_shared<QelWorldBackground>();
  std::shared_ptr<QelInternetConditions> conditions_;
  QelHistory* history_;
  // A change of the OGN device database makes the history judge its stored gliders again.
  void relayDeviceDatabaseChanges();
  std::unique_ptr<QelWorldSettings> settings_;
  // The weak world every reader build's callbacks hold.
  std::shared_ptr<QelWorldBox> box_;
  QelDelayQueue delays_;

  // The parts that own the world's state.
  std::unique_ptr<QelBaseMap> baseMap_;
  std::unique_ptr<QelSourceSupervisor> sources_;
  std::unique_ptr<QelTrackStore> tracks_;
  std::unique_ptr<QelFisbFeedStore> fisb_;
  std::unique_ptr<QelDatalinkFeedStore> datalink_;
  QelAprsMessageLists aprsMessages_;
  std::unique_ptr<QelDeferredStoreTasks> storeTasks_;
  std::unique_ptr<QelWorldTrackContext> trackContext_;

  bool isSetup_ = false;
  bool isLoaded_ = false;
  bool isTerminating_ = false;
  bool terminated_ = false;
  std::optional<std::string> loadError_;
  std::shared_ptr<QelTimer> trackTimer_;
  std::shared_ptr<QelTimer> locationTimer_;
  std::shared_ptr<QelTimer> fisbTimer_;

  std::unique_ptr<QelLocationService> locationService_;
  std::unique_ptr<QelLocationCallback> locationCallback_;
  bool bluetoothScanning_ = false;
  bool usesBluetoothTransport_ = false;
  std::optional<QelLocation> myLocation_;

  // Set-up: started once; waiters run when it has ended.
  bool setupStarted_ = false;
  bool setupEnded_ = false;
  bool awaitingReload_ = false;
  std::vector<std::function<void()>> setupWaiters_;
  // Shut-down: started once; waiters run when it has ended.
  bool terminationStarted_ = false;
  std::vector<std::function<void()>> terminationWaiters_;
};
