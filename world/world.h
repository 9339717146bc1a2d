#pragma once
// The live world: the one observable model of the running system. It owns the parts that hold the
// state, each a class of its own behind its public interface, wires them to one another and turns
// their notices into its change signals:
//   - the source supervisor (source_supervisor.h): the running readers, the reader factory,
//     reconciliation, and the per-source status and figures (source_statuses.h);
//   - the reports (world_reports.h): the target of every reader's callbacks, filing what the
//     readers hear into the other parts, and the APRS message lists;
//   - the track store (track_store.h): ingestion, expiry, identity keys, the track look-ups and
//     the published track lists (track_publication.h);
//   - the source edits (source_edits.h): the edits of the configured sources;
//   - the feed stores (datalink, FIS-B) and the base map;
//   - the services (world_services.h): the location service, the Bluetooth scan and the user's
//     location; the upkeep timers (world_upkeep.h); where set-up and shut-down stand
//     (world_run_state.h).
// The world itself runs the start-up and shut-down steps and exposes the user's display and
// internet switches (stored in the settings only).
//
// Code that needs one part only includes that part's header and is handed the part.
//
// A new feed adds a reader (an entry of the reader factory's table) and, when it keeps more than
// tracks, a store; the reports part only files its reader callbacks into them.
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
#include "model/internet_options.h"
#include "model/source_config.h"
#include "model/track_point_bound.h"
#include "world/base_map.h"
#include "world/datalink_feed_store.h"
#include "world/deferred_store_tasks.h"
#include "world/fisb_feed_store.h"
#include "world/reader_callbacks.h"
#include "world/source_supervisor.h"
#include "world/track_context.h"
#include "world/track_publication.h"
#include "world/source_edits.h"
#include "world/track_store.h"
#include "world/world_reports.h"
#include "world/world_run_state.h"
#include "world/world_services.h"
#include "world/world_settings.h"
#include "world/world_upkeep.h"

class QelGtfsStaticStore;
class QelOgnDeviceDatabase;
class QelHistory;
class QelLocationService;
class QelSettings;

class QelWorld : public QObject {
  Q_OBJECT

 public:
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
    // How many points a live track keeps; tests lower it.
    QelTrackPointBound pointBound;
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
  bool isTerminated() const { return run_.isTerminated(); }

  // Observed state ----------------------------------------------------------------------------

  bool isSetup() const { return run_.isSetup(); }
  bool isLoaded() const { return run_.isLoaded(); }
  bool isTerminating() const { return run_.isTerminating(); }
  const std::optional<std::string>& loadError() const { return run_.loadError(); }

  // The upkeep timers (world_upkeep.h).
  QelWorldUpkeep& upkeep() { return *upkeep_; }
  // The base map (base_map.h).
  QelBaseMap& baseMap() { return *baseMap_; }
  const QelBaseMap& baseMap() const { return *baseMap_; }
  // The published track lists (immutable snapshots) and their revisions, as the views read them.
  const QelTrackPublication& publication() const { return tracks_->publication(); }
  // The location service, the Bluetooth scan and the user's location (world_services.h).
  QelWorldServices& services() { return *services_; }
  const QelWorldServices& services() const { return *services_; }

  // The per-source tables (source_statuses.h).
  const QelSourceStatuses& sourceStatuses() const { return sources_->statuses(); }

  // The FIS-B store: the published one (replaced whole by each publication), the working one and
  // the revision (fisb_feed_store.h).
  const QelFisbFeedStore& fisbFeed() const { return *fisb_; }
  // The datalink store, its revision and learned registrations (datalink_feed_store.h); views read
  // it after datalinkChanged. The learned registrations are those stored under
  // "datalinkRegistrations" when the world was made and every one learned since; saved at
  // shut-down.
  const QelDatalinkFeedStore& datalinkFeed() const { return *datalink_; }

  const std::optional<QelLocation>& myLocation() const { return services_->myLocation(); }
  void setMyLocation(std::optional<QelLocation> location) { services_->setMyLocation(location); }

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
  void setNetworkConfigs(const std::vector<QelNetworkConfig>& configs) { edits_->setNetworkConfigs(configs); }
  // The edits of the configured sources (source_edits.h).
  QelSourceEdits& sourceEdits() { return *edits_; }

  // Tracks ------------------------------------------------------------------------------------

  // The tracks, the limit on them, their record times, the OGN index and the track look-ups
  // (track_store.h).
  const QelTrackStore& trackStore() const { return *tracks_; }
  // Marks the tracks dirty and makes sure one publication is pending.
  void schedulePublishTracks() { tracks_->schedulePublish(); }
  // The FIS-B and datalink publications and the save of the learned datalink registrations,
  // each run once a while after its first request (deferred_store_tasks.h).
  QelDeferredStoreTasks& deferredStoreTasks() { return *storeTasks_; }
  // Empties what has been heard; keeps what is configured.
  void clearMap();

  // Queries (read only) --------------------------------------------------------------------------

  // A source other than this computer's own scanner, or that scanner enabled.
  bool hasSources() const;
  bool hasDatalinkSources() const;
  bool hasInternetSources() const;
  int64_t unreadableDatalinkLines() const;
  // The first configured source of the track; nothing without one.
  std::optional<QelNetworkConfig> configFor(const QelTrack& track) const;
  // What the track inspector asks about a live track.
  QelTrackContext& trackContext() { return *trackContext_; }
  // Asks the OGN device database again about a glider not found before; the answer comes later.
  void checkDeviceDatabase(const std::string& trackKey) { tracks_->checkDeviceDatabase(trackKey); }

  // What the readers report (world_reports.h): every reader build's callbacks reach it.
  QelWorldReports& reports() { return *reports_; }
  const QelWorldReports& reports() const { return *reports_; }

  // Readers (the source supervisor, source_supervisor.h) -----------------------------------------

  // The running readers, their factory, the per-source tables and the intake gate.
  QelSourceSupervisor& sourceSupervisor() { return *sources_; }
  const QelSourceSupervisor& sourceSupervisor() const { return *sources_; }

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
  void post(std::function<void()> work);
  void terminationBody();
  // A change of the OGN device database makes the history judge its stored gliders again.
  void relayDeviceDatabaseChanges();
  // The constructor's steps, in their order: each part is made from the world's operations and
  // the parts made before it (world.cpp).
  void shareDeviceDatabase();
  void makeBaseMap();
  void makeSourceSupervisor();
  void makeTrackStore();
  void makeFeedStores();
  void makeStoreTasks();
  void makeReports();
  void makeSourceEdits();
  void makeServices();
  void makeUpkeep();
  void makeTrackContext();
  void followHistoryAndSettings();

  Environment environment_;
  std::shared_ptr<QelClock> clock_;
  std::shared_ptr<QelExecutor> mainThread_;
  // The base map's loading and the reload's database load; cancelled at termination.
  std::shared_ptr<QelWorldBackground> background_ = std::make_shared<QelWorldBackground>();
  std::shared_ptr<QelInternetConditions> conditions_;
  QelHistory* history_;
  std::unique_ptr<QelWorldSettings> settings_;
  // The weak world every reader build's callbacks hold.
  std::shared_ptr<QelWorldBox> box_;
  QelDelayQueue delays_;
  // Where set-up and shut-down stand.
  QelWorldRunState run_;

  // The parts that own the world's state.
  std::unique_ptr<QelBaseMap> baseMap_;
  std::unique_ptr<QelSourceSupervisor> sources_;
  std::unique_ptr<QelTrackStore> tracks_;
  std::unique_ptr<QelFisbFeedStore> fisb_;
  std::unique_ptr<QelDatalinkFeedStore> datalink_;
  std::unique_ptr<QelDeferredStoreTasks> storeTasks_;
  std::unique_ptr<QelWorldReports> reports_;
  std::unique_ptr<QelSourceEdits> edits_;
  std::unique_ptr<QelWorldServices> services_;
  std::unique_ptr<QelWorldUpkeep> upkeep_;
  std::unique_ptr<QelWorldTrackContext> trackContext_;
};
