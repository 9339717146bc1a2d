#pragma once
// The live world: the one observable model of the running system. It holds the tracks and the
// published track lists, the status and figures of every configured source, the base-map geometry
// and projection, the user's location and the handles of the running readers, and it exposes the
// user's display and internet switches (stored in the settings only).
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
#include "model/records/datalink_store.h"
#include "model/records/datalink_summary.h"
#include "model/records/fisb_store.h"
#include "model/records/remote_id_receiver_info.h"
#include "model/records/uat_uplink.h"
#include "world/aprs_message_lists.h"
#include "world/deferred_store_tasks.h"
#include "world/deferred_task.h"
#include "world/glider_device_lookup.h"
#include "world/history_events.h"
#include "world/reader_callbacks.h"
#include "world/source_names.h"
#include "world/track_cap.h"
#include "world/track_context.h"
#include "world/track_publication.h"
#include "world/track_table.h"
#include "world/world_receivers.h"
#include "world/world_settings.h"
#include "world/world_effects.h"

class QelHistory;
class QelLocationService;
class QelSettings;

class QelWorld : public QObject, public QelReaderCallbackTarget {
  Q_OBJECT

 public:
  // One running source: the configuration its reader was built from, the reader, the identifier
  // of this one build, and the callbacks of the build (stopped before the reader).
  struct Reader {
    QelNetworkConfig config;
    std::shared_ptr<QelWaypointReader> reader;
    QelUuid instance;
    std::shared_ptr<QelReaderCallbacks> callbacks;
  };

  // What builds the reader of each source type. A receiver source is a byte source (TCP, or the
  // receiver box's Bluetooth bridge) with the decoder of its feed on top; the local Remote ID
  // scanner and the five internet feeds build their own stacks. A feed whose reader does not
  // exist yet has no entry: its sources show the unavailable reason. Each feed's issue adds its
  // entry in standard().
  struct ReaderTable {
    using ByteSource = std::function<std::shared_ptr<QelDataReader>(
        QelWorld& world, const QelNetworkConfig& config, std::optional<uint16_t> fallbackPort,
        QelReaderCallbacks& callbacks)>;
    using Decoder = std::function<std::shared_ptr<QelWaypointReader>(
        QelWorld& world, std::shared_ptr<QelDataReader> dataReader, const QelNetworkConfig& config,
        QelReaderCallbacks& callbacks)>;
    using Stack = std::function<std::shared_ptr<QelWaypointReader>(
        QelWorld& world, const QelNetworkConfig& config, QelReaderCallbacks& callbacks)>;

    ByteSource tcp;
    ByteSource bluetooth;  // the receiver box's Bluetooth bridge
    std::map<QelFeed, Decoder> decoders;
    Stack localRemoteId;  // this computer's own Remote ID scanner
    std::map<QelInternetFeed, Stack> internet;

    static ReaderTable standard();
  };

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
    // The OGN device database, until the OGN issue gives it: the reload's privacy pass and the
    // track inspector's look-up use it; null: neither happens.
    std::shared_ptr<QelGliderDevices> gliderDevices;
    // The most live tracks (kTrackLimit); tests lower it.
    size_t trackLimit = kTrackLimit;
  };

  // The repeat intervals of the three upkeep timers, in seconds.
  static constexpr double kTrackTimerInterval = 15.0;
  static constexpr double kLocationTimerInterval = 600.0;
  static constexpr double kFisbTimerInterval = 10.0;
  // How long an expired track stays before it is removed (radiosondes keep theirs longer).
  static constexpr double kExpiredKeepSeconds = 3600.0;
  static constexpr double kExpiredSondeKeepSeconds = 21600.0;
  // A track's full record goes to the history at most this often unless something changes.
  static constexpr double kRecordInterval = 300.0;
  static constexpr double kReceiverStationRecordInterval = 3600.0;
  // A source's last-heard time is rewritten at most this often.
  static constexpr double kLastHeardInterval = 5.0;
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

  const std::vector<QelBoundary>& boundaries() const { return boundaries_; }
  const std::vector<QelAeroway>& aeroways() const { return aeroways_; }
  const std::vector<QelRoadway>& roadways() const { return roadways_; }
  const QelMercatorProjection& map() const { return map_; }
  void setMap(const QelMercatorProjection& map);
  const std::shared_ptr<const QelMapGeometry>& mapGeometry() const { return mapGeometry_; }

  // The published lists (immutable snapshots) and their revisions.
  const QelTrackSnapshot& currentTracksSortedForDrawing() const { return publication_->currentTracks(); }
  const QelTrackSnapshot& expiredTracksSortedForDrawing() const { return publication_->expiredTracks(); }
  const QelTrackSnapshot& tracksSortedForSelecting() const { return publication_->tracksForSelecting(); }
  const QelTrackSenderSnapshot& tracksBySenderForSelecting() const { return publication_->tracksBySender(); }
  uint64_t currentTracksRevision() const { return publication_->currentTracksRevision(); }
  uint64_t expiredTracksRevision() const { return publication_->expiredTracksRevision(); }

  QelLocationService* locationService() const { return locationService_.get(); }
  bool isBluetoothScanning() const { return bluetoothScanning_; }
  bool usesBluetoothTransport() const { return usesBluetoothTransport_; }
  void setUsesBluetoothTransport(bool uses);

  using SourceStatusMap = std::unordered_map<QelUuid, QelSourceStatus>;
  using SourceDateMap = std::unordered_map<QelUuid, QelDate>;
  using SourceFormatMap = std::unordered_map<QelUuid, QelAircraft::Format>;
  using InternetSourceMap = std::unordered_map<QelUuid, QelInternetSourceInfo>;
  using RemoteIdReceiverMap = std::unordered_map<QelUuid, QelRemoteIdReceiverInfo>;
  const SourceStatusMap& sourceStatus() const { return sourceStatus_; }
  const SourceDateMap& sourceLastHeard() const { return sourceLastHeard_; }
  const SourceFormatMap& sourceFormat() const { return sourceFormat_; }
  const InternetSourceMap& internetSources() const { return internetSources_; }
  // What each running Remote ID sniffer source said about itself in its latest hello.
  const RemoteIdReceiverMap& remoteIdReceivers() const { return remoteIdReceivers_; }

  uint64_t aprsMessagesRevision() const { return aprsMessages_.revision(); }
  uint64_t fisbRevision() const { return fisbRevision_; }
  // The published FIS-B store (replaced whole by each publication) and the working one.
  const std::shared_ptr<const QelFisbStore>& fisb() const { return fisb_; }
  const QelFisbStore& fisbStorage() const { return fisbStorage_; }
  // The datalink store; views read it after datalinkChanged.
  const QelDatalinkStore& datalinkStore() const { return datalinkStorage_; }
  uint64_t datalinkRevision() const { return datalinkRevision_; }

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

  const QelTrackTable& tracksStorage() const { return tracksStorage_; }
  // The limit on live tracks and the reports it left out, per source.
  const QelTrackCap& trackCap() const { return *trackCap_; }
  const std::unordered_map<std::string, QelDate>& trackWritten() const { return trackWritten_; }
  const QelOgnSendersByAddress& ognSendersByAddress() const { return ognSendersByAddress_; }
  // Marks the tracks dirty and makes sure one publication is pending.
  void schedulePublishTracks();
  void schedulePublishFisb();
  void schedulePublishDatalink();
  // Writes the learned datalink registrations about 30 s after the first request, together with
  // every one learned since.
  void scheduleSaveLearnedRegistrations();
  const QelDeferredStoreTasks& deferredStoreTasks() const { return *storeTasks_; }
  // The datalink store's learned registrations: those stored under "datalinkRegistrations" when
  // the world was made and every one learned since. Saved at shut-down.
  const QelLearnedRegistrations& learnedRegistrations() const { return datalinkStorage_.learned; }
  // Empties what has been heard; keeps what is configured.
  void clearMap();

  // APRS messages (kept in memory only) ----------------------------------------------------------

  // Files a message and answers true; a repeat within its window changes nothing and answers false.
  bool addAprsMessage(const QelAprsMessage& message);
  const QelAprsMessageLists& aprsMessageLists() const { return aprsMessages_; }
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
  const std::unordered_map<QelUuid, int64_t>& unreadableLines() const { return datalinkStorage_.unreadable; }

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

  // Ingestion (world_ingest.cpp) ----------------------------------------------------------------

  // Files one report under its track key, merges it, tells the history and schedules a
  // publication.
  void ingest(const QelWaypoint& waypoint, QelWorldSourceName source,
              const QelNetworkConfig& config) override;
  // The location service's handler; callable from any thread.
  void locationDidUpdate(double latitude, double longitude);
  void applyLocation(const QelLocation& location) override;

  // Feed callbacks and status (world_status.cpp) --------------------------------------------------

  // The one writer of sourceStatus for reader callbacks: only the source's current reader build
  // may write; connecting never replaces retrying; an equal status is not written again.
  void setSourceStatus(const QelSourceStatus& status, const QelUuid& id, const QelUuid& instance);
  void applyTcpState(const QelTcpReader::State& state, const QelNetworkConfig& config,
                     const QelUuid& instance) override;
  // The receiver box's Bluetooth bridge: the TCP reader's states, or (no state) scanning for the
  // box, which reads as connecting.
  void applyBleState(const std::optional<QelTcpReader::State>& state, const QelNetworkConfig& config,
                     const QelUuid& instance);
  // This computer's own Remote ID scanner, as its Bluetooth reports.
  enum class ScannerState { stopped, waiting, scanning, poweredOff, unauthorized, unsupported };
  void applyScannerState(ScannerState state, const QelNetworkConfig& config, const QelUuid& instance);
  // An AIS message 12 or 14: ingested as "ais", and recorded as an event with its sentences.
  void handleAisSafety(const QelWaypoint& waypoint, const std::vector<std::string>& sentences,
                       const QelNetworkConfig& config) override;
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
  // A Remote ID sniffer's hello, from the source's current reader only; a repeat changes nothing.
  void handleRemoteIdHello(const QelRemoteIdReceiverInfo& info, const QelUuid& id,
                           const QelUuid& instance) override;

  // Internet source callbacks (world_internet.cpp) -------------------------------------------------

  void applyPollState(const QelHttpPollReader::State& state, const QelNetworkConfig& config,
                      const QelUuid& configId, const QelUuid& instance) override;
  void applyPollBudget(const QelPollState& budget, const QelUuid& configId,
                       const QelUuid& instance) override;
  void countInternetBytes(int64_t bytes, double seconds, const QelUuid& configId,
                          const QelUuid& instance) override;
  void applyAdsbDocument(const QelAdsbJsonDocument& document, const QelUuid& configId,
                         const QelUuid& instance) override;
  // The parts of the APRS-IS, OGN and GTFS events, for their readers' callbacks.
  void applyLogin(const std::string& server, bool verified, const QelUuid& configId,
                  const QelUuid& instance);
  void applyLoginRefused(const std::string& reason, const QelUuid& configId, const QelUuid& instance);
  void applyWaitingForCentre(const QelUuid& configId, const QelUuid& instance);
  void applyOgnRefusedFirehose(const QelUuid& configId, const QelUuid& instance);
  void applyOgnDeviceDatabase(bool ready, const QelUuid& configId, const QelUuid& instance);
  void applyGtfsFeed(int64_t vehicleCount, const QelUuid& configId, const QelUuid& instance);

  // The request builders of the polled feeds; run on the poll reader's thread.
  static QelHttpPollReader::Request adsbJsonRequest(const QelInternetOptions& options,
                                                    const QelInternetConditions& conditions);
  static QelHttpPollReader::Request gtfsRealtimeRequest(const std::string& url);
  // Stops every internet reader, then runs a pass that builds them again.
  void restartInternetReaders();

  // Readers (world_readers.cpp) -----------------------------------------------------------------

  // The gate of every reader build's hand-over: closed while the history's inbox is full, so the
  // readers are held back until the recorder has taken it.
  const std::shared_ptr<QelHandoffGate>& intake() const { return intake_; }

  // The reader of one source with the callbacks of this build; the record's reader is null when
  // the source cannot run.
  Reader makeReader(const QelNetworkConfig& config, const QelUuid& instance);
  // The five internet types (through the table's internet entries); none for an OGN source on
  // the unfiltered full-feed port.
  std::shared_ptr<QelWaypointReader> makeInternetReader(const QelNetworkConfig& config,
                                                        QelReaderCallbacks& callbacks);
  // The aircraft API stack: poll reader, byte counter, document decoder.
  std::shared_ptr<QelWaypointReader> makeAdsbJsonReader(const QelNetworkConfig& config,
                                                        QelReaderCallbacks& callbacks);
  // One pass: stops what must stop, prunes the per-source tables, marks inactive sources off and
  // builds and starts a reader for every active source without one.
  void reconcileReaders();
  const std::unordered_map<QelUuid, Reader>& readers() const { return readers_; }
  ReaderTable& readerTable() { return readerTable_; }
  // The byte source's fallback port: 30003 for an ADS-B source on any other port.
  static std::optional<uint16_t> fallbackPort(const QelNetworkConfig& config);
  // A configured port as a TCP port: clamped to 1...65535.
  static uint16_t clampedPort(int64_t port);

  // Periodic upkeep (world_upkeep.cpp) ----------------------------------------------------------

  void expireTracks();
  void requestLocation();
  void publishFisbTick();

  // Source bookkeeping (world_sources.cpp) ------------------------------------------------------

  bool isSourceActive(const QelNetworkConfig& config) const;
  QelSourceStatus statusOfSource(const QelNetworkConfig& config) const;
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
  void loadBaseMap(std::function<void()> next);
  void finishLoad();
  void startReaders();
  void startServices();
  void startTimers();
  void endSetup();
  void post(std::function<void()> work);
  void runPass(std::function<void()> pass);
  void whenPassesDone(std::function<void()> work);
  void terminationBody();
  void stopReader(Reader& record);

  // Observed writes; each notifies only on a real change.
  void setIsSetup(bool value);
  void setIsTerminating(bool value);
  void storeSourceStatus(SourceStatusMap map);
  void storeSourceLastHeard(SourceDateMap map);
  void storeSourceFormat(SourceFormatMap map);
  void storeInternetSources(InternetSourceMap map);
  void storeRemoteIdReceivers(RemoteIdReceiverMap map);
  void publishFisbNow();
  // The datalink steps of ingestion: a new aircraft track takes the summary waiting for its
  // address; an aircraft heard with a new callsign claims the messages waiting for that flight.
  void takeWaitingDatalinkSummary(const std::string& key, QelTrack& track);
  void claimDatalinkByCallsign(const std::string& key, const QelTrack& track, const std::optional<QelTrack>& previous);
  void noteLastHeard(const QelUuid& id, QelDate now);
  // The track cap's notes: written beside the connected state of the sources it left reports
  // out of, and taken away once the world is under its limit again.
  void refreshTrackCapNotes();
  void releaseTrackCap();
  // Closes or opens the intake gate as the history's inbox fills and empties.
  void followHistoryInbox();
  // Current-reader guard.
  bool isCurrentReader(const QelUuid& id, const QelUuid& instance) const;
  QelInternetSourceInfo internetInfo(const QelUuid& id) const;
  void storeInternetInfo(const QelUuid& id, const QelInternetSourceInfo& info);
  // A document arrived from an internet source: its summary, its time, and the source heard.
  void noteInternetDocument(const QelUuid& configId, std::string summary);
  // Edits of the configured list end here: store, reconcile, publish.
  void commit(const std::vector<QelNetworkConfig>& configs);

  QelTrackPublication::Lists rebuildLists() const;

  Environment environment_;
  std::shared_ptr<QelClock> clock_;
  std::shared_ptr<QelExecutor> mainThread_;
  std::shared_ptr<QelInternetConditions> conditions_;
  QelHistory* history_;
  std::unique_ptr<QelWorldSettings> settings_;
  std::shared_ptr<QelWorldBox> box_;
  ReaderTable readerTable_;
  QelDelayQueue delays_;
  std::unique_ptr<QelTrackPublication> publication_;
  std::unique_ptr<QelDeferredStoreTasks> storeTasks_;
  QelDatalinkStore datalinkStorage_;
  QelFisbStore fisbStorage_;
  std::shared_ptr<const QelFisbStore> fisb_ = std::make_shared<const QelFisbStore>();
  QelAprsMessageLists aprsMessages_;

  bool isSetup_ = false;
  bool isLoaded_ = false;
  bool isTerminating_ = false;
  bool terminated_ = false;
  std::optional<std::string> loadError_;
  std::shared_ptr<QelTimer> trackTimer_;
  std::shared_ptr<QelTimer> locationTimer_;
  std::shared_ptr<QelTimer> fisbTimer_;

  std::vector<QelBoundary> boundaries_;
  std::vector<QelAeroway> aeroways_;
  std::vector<QelRoadway> roadways_;
  QelMercatorProjection map_;
  std::shared_ptr<const QelMapGeometry> mapGeometry_;

  QelTrackTable tracksStorage_;
  std::unique_ptr<QelTrackCap> trackCap_;
  std::shared_ptr<QelHandoffGate> intake_ = std::make_shared<QelHandoffGate>();
  std::unordered_map<std::string, QelDate> trackWritten_;
  QelOgnSendersByAddress ognSendersByAddress_;
  // The history events reports raise, with the drone operator marks.
  QelHistoryEvents historyEvents_;
  // What the world's components set off: publications and history items.
  QelWorldEffects effects_;
  std::unique_ptr<QelGliderDeviceLookup> gliderLookup_;
  std::unique_ptr<QelWorldTrackContext> trackContext_;

  std::unique_ptr<QelLocationService> locationService_;
  std::unique_ptr<QelLocationCallback> locationCallback_;
  bool bluetoothScanning_ = false;
  bool usesBluetoothTransport_ = false;

  std::unordered_map<QelUuid, Reader> readers_;
  // Sources whose centre follows the user's location (APRS-IS and OGN readers, once they exist).
  std::unordered_map<QelUuid, std::function<void(const std::optional<QelLocation>&)>> centreFollowers_;

  SourceStatusMap sourceStatus_;
  SourceDateMap sourceLastHeard_;
  SourceFormatMap sourceFormat_;
  InternetSourceMap internetSources_;
  RemoteIdReceiverMap remoteIdReceivers_;

  uint64_t fisbRevision_ = 0;
  uint64_t datalinkRevision_ = 0;
  std::optional<QelLocation> myLocation_;

  // Set-up: started once; waiters run when it has ended.
  bool setupStarted_ = false;
  bool setupEnded_ = false;
  bool awaitingReload_ = false;
  size_t countryCount_ = 0;
  std::vector<std::function<void()>> setupWaiters_;
  // Passes and restarts queued or running; waiters run when none is left.
  size_t passesPending_ = 0;
  std::vector<std::function<void()>> passWaiters_;
  // Shut-down: started once; waiters run when it has ended.
  bool terminationStarted_ = false;
  std::vector<std::function<void()>> terminationWaiters_;
};
