// Making and releasing the world; its start-up and shut-down are in world_setup.cpp, its observed
// state in world_state.cpp.

#include "world/world.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

#include <set>
#include <utility>

#include "common/qt/location_service.h"
#include "common/qt/main_queue.h"
#include "common/qt/settings.h"
#include "feeds/bluetooth/ble_explorer.h"
#include "feeds/bluetooth/bluetooth_connection_manager.h"
#include "feeds/ogn/ogn_shared_devices.h"
#include "history/qt/history.h"
#include "world/ogn_glider_devices.h"

namespace world_detail {

// A hidden knob for measuring, not a setting: TOLVANE_TRACK_POINTS="points,seconds" lowers the
// bound on a live track's points, so that a run of minutes shows where memory levels off.
QelTrackPointBound pointBoundFromEnvironment() {
  // The untouched default is the answer for every input that does not parse. An unset variable
  // reads as an empty string, which splits into one empty part, so the count check below rejects
  // it as well.
  QelTrackPointBound bound;
  const QStringList parts = qEnvironmentVariable("TOLVANE_TRACK_POINTS").split(u',');
  bool pointsRead = false, secondsRead = false;
  // QStringList::value gives an empty string for an index past the end, so both parts can be read
  // before their number is checked.
  const uint points = parts.value(0).toUInt(&pointsRead);
  const double seconds = parts.value(1).toDouble(&secondsRead);
  // The test on seconds is written as a negation so that it also rejects NaN, which compares false
  // with everything. Fewer than 4 points are refused because the slack below, a quarter in whole
  // numbers, would come out as zero.
  if (parts.size() != 2 || !pointsRead || !secondsRead || points < 4 || !(seconds > 0)) return bound;
  bound.points = points;
  // Integer division rounds down: "2000,600" gives 2000 points, a slack of 500 and 600 seconds of
  // full detail, while "7,60" gives a slack of 1.
  bound.slack = points / 4;
  bound.fullDetailSeconds = seconds;
  return bound;
}

}  // namespace world_detail

// The lambda runs once, on the first call, and the language makes concurrent first calls wait for
// it. As the instance is never deleted, the destructor does no work for this world; its orderly
// end is terminate().
QelWorld& QelWorld::shared() {
  // Never destroyed: reader threads may still report while the process ends.
  static QelWorld* const instance = [] {
    // Only the fields that differ from the defaults are set here. Settings, history, main thread
    // and conditions stay null, and the constructor replaces them with the shared ones.
    Environment environment;
    // The shared explorer scans from set-up on, so the device list is already filling when opened.
    environment.startBluetoothScan = [] { QelBleExplorer::shared().startScan(); };
    environment.stopBluetoothScan = [] { QelBleExplorer::shared().stopScan(); };
    // The application's Bluetooth bridge link, ended at termination when a source used it.
    environment.terminateBluetoothBridge = [] { QelBluetoothConnectionManager::shared().tearDown(); };
    // Read once, when the shared world is made: a later change of the variable has no effect on
    // it.
    environment.pointBound = world_detail::pointBoundFromEnvironment();
    return new QelWorld(std::move(environment));
  }();
  return *instance;
}

// Unlike shared(), this world gets no Bluetooth scan or bridge functions and does not read the
// point bound from the environment.
QelWorld::QelWorld() : QelWorld(Environment{}) {}

// Needs environment_.ognDevices to be filled in, and mainThread_ and history_ to be initialized,
// because all three are used during the call itself.
void QelWorld::relayDeviceDatabaseChanges() {
  // The database reports on the thread that changed it, and outlives every world.
  environment_.ognDevices->addObserver(
      [mainThread = mainThread_, history = QPointer<QelHistory>(history_)](const std::optional<std::string>& address) {
        // Both closures hold copies and never `this`, so a report that arrives after a world has
        // gone does not touch it. The history is looked at only once the work runs on the main
        // thread; the QPointer reads null if the history was deleted in the meantime.
        mainThread->post([history, address] {
          if (!history) return;
          // The history takes a set, so a single address such as "A" becomes {"A"}. A report
          // without an address stays without a set, which is different from passing an empty one.
          history->deviceDatabaseDidChange(address ? std::optional<std::set<std::string>>({*address})
                                                   : std::nullopt);
        });
      });
}

// Fields are initialized in the order the class declares them, not in the order of this list.
// environment_ comes first because the initializers after it read the moved-to field rather than
// the parameter, and clock_ must precede delays_, which is built with it. Keep that order when
// moving fields in the header.
QelWorld::QelWorld(Environment environment, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      clock_(environment_.clock ? environment_.clock : QelSystemClock::shared()),
      mainThread_(environment_.mainThread ? environment_.mainThread
                                          : std::shared_ptr<QelExecutor>(QelMainQueue::shared())),
      conditions_(environment_.conditions ? environment_.conditions
                                          : QelInternetConditions::shared()),
      history_(environment_.history ? environment_.history : &QelHistory::shared()),
      settings_(std::make_unique<QelWorldSettings>(environment_.settings ? *environment_.settings
                                                                         : QelSettings::shared())),
      box_(std::make_shared<QelWorldBox>(nullptr)),
      delays_(clock_, environment_.delaysWakeWithTimer),
      run_([this] { Q_EMIT setupStateChanged(); }) {
  // Each part is made from the world's own operations and from the parts made before it.
  shareDeviceDatabase();
  // The steps link parts in two ways. A lambda that captures `this` looks its part up when called,
  // so it may name one made in a later step, provided nobody calls it before then. An address
  // taken with get() or & is fixed during the step, so that part must already exist. Check both
  // kinds before reordering these calls.
  makeBaseMap();
  makeSourceSupervisor();
  makeTrackStore();
  makeFeedStores();
  makeStoreTasks();
  // Must follow the supervisor, track store and feed store steps: it stores their plain pointers,
  // which would be null if taken earlier.
  makeReports();
  makeSourceEdits();
  makeServices();
  makeUpkeep();
  makeTrackContext();
  // Comes last because it does not only wire: it calls into sources_ straight away and applies
  // stored settings.
  followHistoryAndSettings();
}

void QelWorld::shareDeviceDatabase() {
  // The OGN readers, the world's glider look-ups and the history's privacy sweep ask one device
  // database.
  if (!environment_.ognDevices) environment_.ognDevices = qelSharedOgnDeviceDatabase();
  // Built over the database settled just above, so the two fallbacks cannot change places. A
  // caller's own gliderDevices is kept, even if it does not ask the same database.
  if (!environment_.gliderDevices)
    environment_.gliderDevices = std::make_shared<QelOgnGliderDevices>(environment_.ognDevices, mainThread_);
  relayDeviceDatabaseChanges();
}

void QelWorld::makeBaseMap() {
  QelBaseMap::Environment baseMap;
  baseMap.mainThread = mainThread_;
  baseMap.background = background_;
  // Passed as a question rather than a value, because the answer changes during the life of the
  // base map.
  baseMap.isTerminating = [this] { return run_.isTerminating(); };
  baseMap.changed = [this] { Q_EMIT mapChanged(); };
  baseMap_ = std::make_unique<QelBaseMap>(std::move(baseMap));
}

void QelWorld::makeSourceSupervisor() {
  QelSourceSupervisor::Environment sources;
  sources.factory.box = box_;
  sources.factory.mainThread = mainThread_;
  sources.factory.clock = clock_;
  sources.factory.conditions = conditions_;
  // A plain pointer: the settings have to outlive the factory. settings_ is declared before
  // sources_, so it is destroyed after it.
  sources.factory.settings = &settings_->settings();
  sources.factory.gtfsStaticStore = environment_.gtfsStaticStore;
  sources.factory.ognDevices = environment_.ognDevices;
  sources.factory.networkPath = environment_.networkPath;
  sources.factory.allowsLoopbackHttp = environment_.allowsLoopbackHttp;
  // services_ does not exist yet; makeServices() fills it later in the constructor. This is meant
  // for a running reader, not for use during construction.
  sources.factory.bluetoothTransportUsed = [this] { services_->setUsesBluetoothTransport(true); };
  sources.factory.bluetoothBridge = environment_.bluetoothBridge;
  sources.statuses.clock = clock_;
  // Goes to the track store's cap, which the next step makes. The cap reports back through
  // leftOutChanged in makeTrackStore(), so sources and tracks refer to each other, and only late
  // look-ups make that possible.
  sources.statuses.connected = [this](const QelUuid& id) {
    return tracks_->trackCap().connected(id);
  };
  sources.statuses.statusChanged = [this] { Q_EMIT sourceStatusChanged(); };
  sources.statuses.lastHeardChanged = [this] { Q_EMIT sourceLastHeardChanged(); };
  sources.statuses.formatChanged = [this] { Q_EMIT sourceFormatChanged(); };
  sources.statuses.internetSourcesChanged = [this] { Q_EMIT internetSourcesChanged(); };
  sources.statuses.remoteIdReceiversChanged = [this] { Q_EMIT remoteIdReceiversChanged(); };
  // The configured sources are decoded at each call, so the supervisor sees an edit without being
  // handed a new list.
  sources.configs = [this] { return networkConfigs(); };
  sources.internetSourcesEnabled = [this] { return internetSourcesEnabled(); };
  sources.isTerminating = [this] { return run_.isTerminating(); };
  sources.post = [this](std::function<void()> work) { post(std::move(work)); };
  sources_ = std::make_unique<QelSourceSupervisor>(std::move(sources));
}

void QelWorld::makeTrackStore() {
  QelTrackStore::Environment tracks;
  tracks.delays = &delays_;
  tracks.clock = clock_;
  tracks.trackLimit = environment_.trackLimit;
  tracks.pointBound = environment_.pointBound;
  tracks.isTerminating = [this] { return run_.isTerminating(); };
  // Makes a new filter from the current sources and the two display switches at each call. Keeping
  // an earlier result would miss later edits and switch changes.
  tracks.filter = [this] {
    return QelTrackPublication::Filter::make(networkConfigs(), settings_->showObjects(),
                                             settings_->showInternet());
  };
  // Points into the base map, which is why makeBaseMap() runs first. baseMap_ is also declared
  // before tracks_, so the map outlives the store that refers to it.
  tracks.projection = &baseMap_->map();
  tracks.tracksChanged = [this] { Q_EMIT tracksChanged(); };
  // The track cap's notes: written beside the connected state of the sources it left reports out
  // of, and taken away once the world is under its limit again (releaseTrackCapNotes).
  tracks.leftOutChanged = [this] {
    // Skipped during shut-down, so that the notes on the sources are not rewritten while these are
    // being stopped.
    if (!run_.isTerminating()) sources_->statuses().refreshTrackCapNotes(tracks_->trackCap().leftOut());
  };
  tracks.history.addRecord = [this](const QelTrack& track) { history_->addRecord(track); };
  tracks.history.addEvent = [this](const QelHistoryEvent& event) { history_->addEvent(event); };
  tracks.history.forget = [this](const std::string& sender, QelTrackKind kind) {
    history_->forget(sender, kind);
  };
  tracks.acceptsReports = [this] { return history_->isAccepting(); };
  tracks.addReport = [this](QelHistoryReport report) { history_->addReport(std::move(report)); };
  tracks.gliderDevices = environment_.gliderDevices;
  tracks.configs = [this] { return networkConfigs(); };
  QelTrackStore::Hooks hooks;
  // A new aircraft track starts with the datalink traffic already heard for its address, and
  // datalink messages waiting for a flight belong to the aircraft now heard with its callsign.
  hooks.trackStarted = [this](const std::string& key, QelTrack& track) {
    // datalink_ is made in the next step, and its own callbacks lead back to tracks_ and reports_.
    // No hook may therefore run until the constructor has finished.
    datalink_->takeWaitingSummary(key, track);
  };
  hooks.formatSeen = [this](const QelUuid& id, QelAircraft::Format format) {
    sources_->statuses().noteFormat(id, format);
  };
  hooks.trackMerged = [this](const std::string& key, const QelTrack& track,
                             const std::optional<QelTrack>& previous) {
    datalink_->claimByCallsign(key, track, previous);
  };
  tracks_ = std::make_unique<QelTrackStore>(std::move(tracks), std::move(hooks));
}

void QelWorld::makeFeedStores() {
  QelFisbFeedStore::Environment fisb;
  fisb.addEvents = [this](std::vector<QelHistoryEvent> events) {
    history_->addEvents(std::move(events));
  };
  // The store does not publish by itself here. It asks storeTasks_, which after its delay calls
  // publishFisb, and that leads back to fisb_->publish(). The datalink store takes the same round
  // trip.
  fisb.schedulePublish = [this] { storeTasks_->schedulePublishFisb(); };
  fisb.changed = [this] { Q_EMIT fisbChanged(); };
  fisb_ = std::make_unique<QelFisbFeedStore>(std::move(fisb));

  QelDatalinkFeedStore::Environment datalink;
  // Adds the world's current time to the question, so the datalink store needs no clock for it and
  // tests with a manual clock get matching answers.
  datalink.aircraftSender = [this](const std::string& callsign) {
    return tracks_->aircraftSender(callsign, clock_->now());
  };
  datalink.applySummary = [this](const QelDatalinkSummary& summary, const std::string& sender) {
    reports_->applyDatalinkSummary(summary, sender);
  };
  // Waypoints from datalink messages go through the same reports part that files what the readers
  // hear, rather than directly into the track store.
  datalink.ingest = [this](const QelWaypoint& waypoint, QelWorldSourceName source,
                           const QelNetworkConfig& config) { reports_->ingest(waypoint, source, config); };
  datalink.addEvent = [this](QelHistoryEvent event) { history_->addEvent(std::move(event)); };
  datalink.attach = [this](std::vector<QelUuid> messages, std::string sender) {
    history_->attach(std::move(messages), std::move(sender));
  };
  datalink.schedulePublish = [this] { storeTasks_->schedulePublishDatalink(); };
  datalink.scheduleSave = [this] { storeTasks_->scheduleSaveLearnedRegistrations(); };
  datalink.changed = [this] { Q_EMIT datalinkChanged(); };
  // Loading is a static call because storeTasks_ does not exist yet. It reads the same settings
  // that the tasks are given in makeStoreTasks() for saving, so the store starts from what an
  // earlier run saved.
  datalink_ = std::make_unique<QelDatalinkFeedStore>(
      std::move(datalink), QelDeferredStoreTasks::loadLearnedRegistrations(settings_->settings()));
}

void QelWorld::makeStoreTasks() {
  // The FIS-B publication replaces the observed store by a copy of the working one; the datalink
  // publication moves the revision views observe, and they read the store then.
  QelDeferredStoreTasks::Environment stores;
  // The same queue that the track store sleeps on, so one runDelays() runs whatever is due in
  // both.
  stores.delays = &delays_;
  stores.isTerminating = [this] { return run_.isTerminating(); };
  stores.publishFisb = [this] { fisb_->publish(); };
  stores.publishDatalink = [this] { datalink_->publish(); };
  stores.learnedRegistrations = [this] { return datalink_->learnedRegistrations(); };
  stores.settings = &settings_->settings();
  storeTasks_ = std::make_unique<QelDeferredStoreTasks>(std::move(stores));
}

void QelWorld::makeReports() {
  QelWorldReports::Environment reports;
  reports.clock = clock_;
  // The address of an object inside the supervisor: sources_ must not be replaced while the
  // reports exist. The pointers below bind their parts in the same way.
  reports.statuses = &sources_->statuses();
  reports.tracks = tracks_.get();
  reports.fisb = fisb_.get();
  reports.datalink = datalink_.get();
  reports.history = history_;
  reports.isTerminating = [this] { return run_.isTerminating(); };
  // Passes through the world to services_, which is made two steps later, so it too must wait for
  // the end of construction.
  reports.setMyLocation = [this](const QelLocation& location) { setMyLocation(location); };
  reports.aprsMessagesChanged = [this] { Q_EMIT aprsMessagesChanged(); };
  reports_ = std::make_unique<QelWorldReports>(std::move(reports));
  // Every reader build's callbacks reach the reports from now on.
  box_->set(reports_.get());
}

void QelWorld::makeSourceEdits() {
  QelSourceEdits::Environment edits;
  edits.settings = settings_.get();
  edits.history = history_;
  // Edits reach the readers by way of a requested reconciliation pass, so an edit returns without
  // waiting for readers to stop or start.
  edits.updateConnections = [this] { updateConnections(); };
  edits.schedulePublishTracks = [this] { schedulePublishTracks(); };
  edits_ = std::make_unique<QelSourceEdits>(std::move(edits));
}

void QelWorld::makeServices() {
  QelWorldServices::Environment services;
  services.box = box_;
  services.mainThread = mainThread_;
  services.makeLocationService = environment_.makeLocationService;
  // This and the two functions below are empty unless the caller's environment set them, as
  // shared() does.
  services.startBluetoothScan = environment_.startBluetoothScan;
  services.stopBluetoothScan = environment_.stopBluetoothScan;
  services.terminateBluetoothBridge = environment_.terminateBluetoothBridge;
  services.conditions = conditions_;
  // An absent location is passed on too, so the sources also hear when there is none any more.
  services.followLocation = [this](const std::optional<QelLocation>& location) {
    sources_->followLocation(location);
  };
  services.changed = [this] { Q_EMIT servicesChanged(); };
  services.locationChanged = [this] { Q_EMIT myLocationChanged(); };
  services_ = std::make_unique<QelWorldServices>(std::move(services));
}

void QelWorld::makeUpkeep() {
  QelWorldUpkeep::Environment upkeep;
  upkeep.mainThread = mainThread_;
  upkeep.clock = clock_;
  // upkeep_ is declared after the parts it points to and is therefore destroyed before them. Keep
  // it so, as these pointers do not own anything.
  upkeep.tracks = tracks_.get();
  upkeep.statuses = &sources_->statuses();
  upkeep.datalink = datalink_.get();
  upkeep.fisb = fisb_.get();
  upkeep.isTerminating = [this] { return run_.isTerminating(); };
  upkeep.requestLocation = [this] { services_->requestLocation(); };
  upkeep.timersChanged = [this] { Q_EMIT timersChanged(); };
  upkeep_ = std::make_unique<QelWorldUpkeep>(std::move(upkeep));
}

void QelWorld::makeTrackContext() {
  QelWorldTrackContext::Sources context;
  context.myLocation = [this] { return services_->myLocation(); };
  context.datalinkRevision = [this] { return datalink_->revision(); };
  context.datalinkMessages = [this](const std::string& aircraft) {
    return datalink_->messages(aircraft);
  };
  // Addresses are handed over for state that stays in place inside its part, so the context reads
  // the live tables without copying them. What has to be computed or looked up at the time of
  // asking is given as a function instead.
  context.aprsMessages = &reports_->aprsMessages();
  context.publication = &tracks_->publication();
  context.tracks = &tracks_->tracks();
  context.ognSendersByAddress = &tracks_->ognSendersByAddress();
  context.configs = [this] { return networkConfigs(); };
  // A source that is not in the table gives no server. A found one is returned as a copy, so the
  // caller holds nothing that points into the table when its entry changes or goes.
  context.internetServer = [this](const QelUuid& id) -> std::optional<std::string> {
    const auto& internetSources = sources_->statuses().internetSources();
    const auto found = internetSources.find(id);
    if (found == internetSources.end()) return std::nullopt;
    return found->second.server;
  };
  context.gliderLookup = &tracks_->gliderLookup();
  trackContext_ = std::make_unique<QelWorldTrackContext>(std::move(context));
}

void QelWorld::followHistoryAndSettings() {
  connect(history_, &QelHistory::inboxFullChanged, this,
          [this] { sources_->followHistoryInbox(history_->isInboxFull()); });
  // The signal tells only of changes from now on. An inbox that was already full when this world
  // was made has to be applied once by hand, or the sources would not learn of it until the next
  // change.
  sources_->followHistoryInbox(history_->isInboxFull());
  // Signal to signal: observers connect to the world alone and need not know the settings object.
  connect(settings_.get(), &QelWorldSettings::changed, this, &QelWorld::settingChanged);
  connect(settings_.get(), &QelWorldSettings::networkConfigsChanged, this,
          &QelWorld::networkConfigsChanged);

  // Comes before the read on the next line, so that a switch nobody has stored yet reads as its
  // registered default.
  settings_->registerDefaults();
  conditions_->setUsesCellular(settings_->useCellularForInternet());
}

QelWorld::~QelWorld() {
  // Callbacks still on their way find no world.
  box_->clear();
  // Released ahead of the sources because its followLocation callback calls sources_, which has to
  // exist for as long as the services do.
  services_.reset();
  // Done here rather than left to the fields' own destruction. Fields go in reverse order of
  // declaration, so tracks_ and the other parts that the supervisor's callbacks reach would
  // already be gone by the time sources_ is destroyed.
  sources_->stopAll();
  upkeep_->stop();
}
