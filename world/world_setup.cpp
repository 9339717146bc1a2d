// The world's one start-up run and its one shut-down, the bodies of its three upkeep timers, and
// the requests of reconciliation passes and restarts (the source supervisor queues them).

#include <QtCore/QLoggingCategory>

#include <utility>

#include "common/qt/location_service.h"
#include "common/qt/main_queue.h"
#include "common/qt/settings.h"
#include "history/qt/history.h"
#include "sources/source_store.h"
#include "world/recent_tracks_reload.h"
#include "world/world.h"

void QelWorld::post(std::function<void()> work) {
  QPointer<QelWorld> self(this);
  mainThread_->post([self, work = std::move(work)] {
    if (self) work();
  });
}

// ---------------------------------------------------------------------------------------------
// Start-up

void QelWorld::setup(std::function<void()> done) {
  if (setupStarted_) {
    if (!setupEnded_) {
      if (done) setupWaiters_.push_back(std::move(done));
    } else if (done) {
      done();
    }
    return;
  }
  if (isSetup_ || loadError_ || isTerminating_) {
    if (done) done();
    return;
  }
  setIsSetup(true);
  setupStarted_ = true;
  if (done) setupWaiters_.push_back(std::move(done));
  post([this] { load(); });
}

void QelWorld::load() {
  migrateAdsbJsonPort();
  addLocalSource();
  history_->open(networkConfigs(), internetSourcesEnabled());
  if (!environment_.loadsBaseMap) {
    finishLoad();
    return;
  }
  baseMap_->load(
      [this](std::string error) {
        loadError_ = std::move(error);
        Q_EMIT setupStateChanged();
      },
      [this](bool complete) {
        if (complete)
          finishLoad();
        else
          endSetup();
      });
}

void QelWorld::finishLoad() {
  if (isTerminating_) {
    endSetup();
    return;
  }
  // The last hour of recorded tracks replaces the table before any reader runs.
  QelRecentTracksReload::Environment reload;
  reload.recentTracks = [history = history_](QelDate now, QelMercatorProjection map,
                                             std::function<void(std::vector<QelTrack>)> done) {
    history->recentTracks(now, map, std::move(done));
  };
  reload.configs = [this] { return networkConfigs(); };
  reload.isTerminating = [this] { return isTerminating_; };
  reload.effects = tracks_->effects();
  reload.devices = environment_.gliderDevices;
  reload.mainThread = mainThread_;
  reload.background = background_;
  awaitingReload_ = true;
  QPointer<QelWorld> self(this);
  QelRecentTracksReload::run(std::move(reload), clock_->now(), baseMap_->map(),
                             [self](QelRecentTracksReload::Result result) {
                               if (!self || self->setupEnded_) return;
                               self->awaitingReload_ = false;
                               // The table is replaced wholesale; the lists follow with the
                               // publication.
                               self->tracks_->replace(std::move(result.tracks),
                                                      std::move(result.ognSendersByAddress));
                               self->startReaders();
                             });
}

void QelWorld::startReaders() {
  if (isTerminating_) {
    endSetup();
    return;
  }
  updateConnections();
  startServices();
  startTimers();
  endSetup();
}

void QelWorld::startServices() {
  locationCallback_ = std::make_unique<QelLocationCallback>(box_, mainThread_);
  auto handler = locationCallback_->handler();
  locationService_ = environment_.makeLocationService
                         ? environment_.makeLocationService(std::move(handler))
                         : std::make_unique<QelLocationService>(std::move(handler));
  if (locationService_) {
    locationService_->manager().requestWhenInUseAuthorization();
    locationService_->manager().requestLocation();
  }
  if (environment_.startBluetoothScan) environment_.startBluetoothScan();
  bluetoothScanning_ = true;
  Q_EMIT servicesChanged();
}

void QelWorld::startTimers() {
  QPointer<QelWorld> self(this);
  const auto make = [&](double interval, void (QelWorld::*body)(), std::string identifier) {
    auto timer = QelTimer::create(std::move(identifier), interval, true, false, mainThread_,
                                  [self, body] {
                                    if (self) (self.data()->*body)();
                                  },
                                  clock_);
    timer->start(interval);
    return timer;
  };
  trackTimer_ = make(kTrackTimerInterval, &QelWorld::expireTracks, QelTimer::identifierFor());
  Q_EMIT timersChanged();
  locationTimer_ = make(kLocationTimerInterval, &QelWorld::requestLocation, QelTimer::identifierFor());
  Q_EMIT timersChanged();
  fisbTimer_ = make(kFisbTimerInterval, &QelWorld::publishFisbTick, QelTimer::identifierFor());
  Q_EMIT timersChanged();
}

void QelWorld::endSetup() {
  if (setupEnded_) return;
  setupEnded_ = true;
  if (!isTerminating_) setIsLoaded(true);
  auto waiters = std::exchange(setupWaiters_, {});
  for (auto& waiter : waiters) waiter();
}

void QelWorld::migrateAdsbJsonPort() {
  QelSettings& stored = settings_->settings();
  if (stored.boolValue(QString::fromLatin1(kAdsbJsonPortMigratedKey))) return;
  auto configs = networkConfigs();
  bool changed = false;
  for (auto& config : configs) {
    if ((config.type == QelNetworkConfigType::adsbTcp || config.type == QelNetworkConfigType::adsbBle) &&
        config.port == 30003) {
      config.port = 30047;
      changed = true;
    }
  }
  if (changed) setNetworkConfigs(configs);
  stored.setBool(QString::fromLatin1(kAdsbJsonPortMigratedKey), true);
}

void QelWorld::addLocalSource() {
  // A stored value that is not a list at all reads as empty; adding to it would write over data
  // that another version may still read, so it is left alone.
  const auto stored = QelSourceStore(settings_->settings()).read();
  if (!stored.readable) return;
  if (auto added = QelNetworkConfig::addingLocalSource(stored.configs, std::string(kLocalSourceName)))
    setNetworkConfigs(*added);
}

// ---------------------------------------------------------------------------------------------
// The bodies of the three upkeep timers: expiry and removal of silent tracks (15 s), a fresh
// location (600 s), pruning of the FIS-B store (10 s).

void QelWorld::expireTracks() {
  if (isTerminating_) return;
  const QelDate now = clock_->now();
  tracks_->expire(now);
  statuses().releaseTrackCapNotes(tracks_->releaseCap());
  datalink_->prune(now);
}

void QelWorld::requestLocation() {
  if (!locationService_) return;
  locationService_->manager().requestWhenInUseAuthorization();
  locationService_->manager().requestLocation();
}

void QelWorld::publishFisbTick() {
  if (isTerminating_) return;
  fisb_->prune(clock_->now());
}

// ---------------------------------------------------------------------------------------------
// Passes and restarts: the source supervisor queues them one after another.

void QelWorld::updateConnections() { sources_->updateConnections(); }

void QelWorld::restartReaders() {
  setup([this] {
    if (isTerminating_) return;
    sources_->restartReaders();
  });
}

// ---------------------------------------------------------------------------------------------
// Shut-down

void QelWorld::terminate(std::function<void()> done) {
  if (terminationStarted_) {
    if (terminated_) {
      if (done) done();
    } else if (done) {
      terminationWaiters_.push_back(std::move(done));
    }
    return;
  }
  terminationStarted_ = true;
  if (done) terminationWaiters_.push_back(std::move(done));
  setIsTerminating(true);
  for (auto* timer : {&trackTimer_, &locationTimer_, &fisbTimer_})
    if (*timer) (*timer)->stop();
  tracks_->cancelPublication();
  storeTasks_->cancelAll();
  QelDeferredStoreTasks::saveLearnedRegistrations(settings_->settings(), datalink_->learnedRegistrations());
  if (locationService_) {
    locationService_->manager().stopUpdatingLocation();
    locationService_->manager().setDelegate(nullptr);
    if (locationCallback_) locationCallback_->stop();
    locationService_.reset();
    Q_EMIT servicesChanged();
  }
  if (bluetoothScanning_ && environment_.stopBluetoothScan) environment_.stopBluetoothScan();
  if (usesBluetoothTransport_ && environment_.terminateBluetoothBridge)
    environment_.terminateBluetoothBridge();
  background_->cancel();
  post([this] { terminationBody(); });
}

void QelWorld::terminationBody() {
  // Waits for the set-up run, then for the passes, each checking isTerminating at its next step.
  if (setupStarted_ && !setupEnded_) {
    // A reload that sees the quit ends without answering: the run ends here.
    if (awaitingReload_) {
      awaitingReload_ = false;
      endSetup();
    } else {
      setupWaiters_.push_back([this] { terminationBody(); });
      return;
    }
  }
  if (sources_->passesPending() > 0) {
    sources_->whenPassesDone([this] { terminationBody(); });
    return;
  }
  // The background work that is running ends before the history does.
  if (!background_->isDrained()) {
    QPointer<QelWorld> self(this);
    background_->drain(mainThread_, [self] {
      if (self) self->terminationBody();
    });
    return;
  }
  sources_->stopAll();
  QPointer<QelWorld> self(this);
  history_->finish([self] {
    if (!self) return;
    self->terminated_ = true;
    auto waiters = std::exchange(self->terminationWaiters_, {});
    for (auto& waiter : waiters) waiter();
  });
}
