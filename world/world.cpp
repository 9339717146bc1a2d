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

  // The FIS-B and datalink stores arrive with their feeds; until then a publication only moves
  // the revision views observe.
  publishFisbTask_ = std::make_unique<QelDeferredTask>(
      delays_, 1.0, [this] { return isTerminating_; }, true, [this] {
        ++fisbRevision_;
        Q_EMIT fisbChanged();
      });
  publishDatalinkTask_ = std::make_unique<QelDeferredTask>(
      delays_, 1.0, [this] { return isTerminating_; }, true, [this] {
        ++datalinkRevision_;
        Q_EMIT datalinkChanged();
      });

  effects_.schedulePublishTracks = [this] { schedulePublishTracks(); };
  effects_.addRecord = [this](const QelTrack& track) { history_->addRecord(track); };
  effects_.addEvent = [this](const QelHistoryEvent& event) { history_->addEvent(event); };
  effects_.forget = [this](const std::string& sender, QelTrackKind kind) { history_->forget(sender, kind); };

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

