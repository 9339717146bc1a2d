// Making and releasing the world; its start-up and shut-down are in world_setup.cpp, its observed
// state in world_state.cpp.

#include <utility>

#include "common/qt/location_service.h"
#include "common/qt/main_queue.h"
#include "common/qt/settings.h"
#include "history/qt/history.h"
#include "world/world.h"

QelWorld& QelWorld::shared() {
  // Never destroyed: reader threads may still report while the process ends.
  static QelWorld* const instance = new QelWorld();
  return *instance;
}

QelWorld::QelWorld() : QelWorld(Environment{}) {}

QelWorld::QelWorld(Environment environment, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      clock_(environment_.clock ? environment_.clock : QelSystemClock::shared()),
      mainThread_(environment_.mainThread ? environment_.mainThread
                                          : std::shared_ptr<QelExecutor>(QelMainQueue::shared())),
      conditions_(environment_.conditions ? environment_.conditions : QelInternetConditions::shared()),
      history_(environment_.history ? environment_.history : &QelHistory::shared()),
      settings_(std::make_unique<QelWorldSettings>(
          environment_.settings ? *environment_.settings : QelSettings::shared())),
      box_(std::make_shared<QelWorldBox>(this)),
      readerTable_(ReaderTable::standard()),
      delays_(clock_, environment_.delaysWakeWithTimer) {
  QelTrackPublication::Environment publication;
  publication.delays = &delays_;
  publication.isTerminating = [this] { return isTerminating_; };
  publication.rebuild = [this] { return rebuildLists(); };
  publication.currentTracksChanged = [this] { Q_EMIT tracksChanged(); };
  publication.expiredTracksChanged = [this] { Q_EMIT tracksChanged(); };
  publication_ = std::make_unique<QelTrackPublication>(std::move(publication));
  trackCap_ = std::make_unique<QelTrackCap>(
      environment_.trackLimit, delays_, [this] { return isTerminating_; }, [this] { refreshTrackCapNotes(); });

  effects_.schedulePublishTracks = [this] { schedulePublishTracks(); };
  effects_.addRecord = [this](const QelTrack& track) { history_->addRecord(track); };
  effects_.addEvent = [this](const QelHistoryEvent& event) { history_->addEvent(event); };
  effects_.forget = [this](const std::string& sender, QelTrackKind kind) { history_->forget(sender, kind); };

  aprsMessages_ = QelAprsMessageLists([this] { Q_EMIT aprsMessagesChanged(); });

  // The FIS-B publication replaces the observed store by a copy of the working one; the datalink
  // publication moves the revision views observe, and they read the store then.
  QelDeferredStoreTasks::Environment stores;
  stores.delays = &delays_;
  stores.isTerminating = [this] { return isTerminating_; };
  stores.publishFisb = [this] { publishFisbNow(); };
  stores.publishDatalink = [this] {
    ++datalinkRevision_;
    Q_EMIT datalinkChanged();
  };
  stores.learnedRegistrations = [this] { return datalinkStorage_.learned; };
  stores.settings = &settings_->settings();
  storeTasks_ = std::make_unique<QelDeferredStoreTasks>(std::move(stores));
  datalinkStorage_.restoreLearnedRegistrations(
      QelDeferredStoreTasks::loadLearnedRegistrations(settings_->settings()));

  QelGliderDeviceLookup::Environment lookup;
  lookup.devices = environment_.gliderDevices;
  lookup.tracks = &tracksStorage_;
  lookup.trackWritten = &trackWritten_;
  lookup.historyEvents = &historyEvents_;
  lookup.ognSendersByAddress = &ognSendersByAddress_;
  lookup.configs = [this] { return networkConfigs(); };
  lookup.isTerminating = [this] { return isTerminating_; };
  lookup.clock = clock_;
  lookup.effects = effects_;
  gliderLookup_ = std::make_unique<QelGliderDeviceLookup>(std::move(lookup));

  QelWorldTrackContext::Sources context;
  context.myLocation = [this] { return myLocation_; };
  context.datalinkRevision = [this] { return datalinkRevision_; };
  context.datalinkMessages = [this](const std::string& aircraft) {
    std::vector<std::shared_ptr<const QelDatalinkMessage>> messages;
    const auto found = datalinkStorage_.byAircraft.find(aircraft);
    if (found == datalinkStorage_.byAircraft.end()) return messages;
    messages.reserve(found->second.size());
    messages.assign(found->second.begin(), found->second.end());
    return messages;
  };
  context.aprsMessages = &aprsMessages_;
  context.publication = publication_.get();
  context.tracks = &tracksStorage_;
  context.ognSendersByAddress = &ognSendersByAddress_;
  context.configs = [this] { return networkConfigs(); };
  context.internetServer = [this](const QelUuid& id) -> std::optional<std::string> {
    const auto found = internetSources_.find(id);
    if (found == internetSources_.end()) return std::nullopt;
    return found->second.server;
  };
  context.gliderLookup = gliderLookup_.get();
  trackContext_ = std::make_unique<QelWorldTrackContext>(std::move(context));

  connect(history_, &QelHistory::inboxFullChanged, this, &QelWorld::followHistoryInbox);
  followHistoryInbox();
  connect(settings_.get(), &QelWorldSettings::changed, this, &QelWorld::settingChanged);
  connect(settings_.get(), &QelWorldSettings::networkConfigsChanged, this,
          &QelWorld::networkConfigsChanged);

  settings_->registerDefaults();
  conditions_->setUsesCellular(settings_->useCellularForInternet());
}

QelWorld::~QelWorld() {
  // Callbacks still on their way find no world.
  box_->clear();
  if (locationCallback_) locationCallback_->stop();
  for (auto& [id, record] : readers_) stopReader(record);
  readers_.clear();
  if (locationService_) {
    locationService_->manager().stopUpdatingLocation();
    locationService_->manager().setDelegate(nullptr);
  }
  for (auto* timer : {&trackTimer_, &locationTimer_, &fisbTimer_})
    if (*timer) (*timer)->stop();
}

