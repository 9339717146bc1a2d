// The world's one start-up run and its one shut-down (where they stand is the run state's), and
// the requests of reconciliation passes and restarts (the source supervisor queues them).

#include <QtCore/QPointer>

#include <memory>
#include <utility>

#include "history/qt/history.h"
#include "world/recent_tracks_reload.h"
#include "world/reloaded_point_keeping.h"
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
  if (!run_.beginSetup(std::move(done))) return;
  post([this] { load(); });
}

void QelWorld::load() {
  edits_->migrateAdsbJsonPort();
  edits_->addLocalSource();
  history_->open(networkConfigs(), internetSourcesEnabled());
  if (!environment_.loadsBaseMap) {
    finishLoad();
    return;
  }
  baseMap_->load(
      [this](std::string error) { run_.setLoadError(std::move(error)); },
      [this](bool complete) {
        if (complete)
          finishLoad();
        else
          run_.endSetup();
      });
}

void QelWorld::finishLoad() {
  if (run_.isTerminating()) {
    run_.endSetup();
    return;
  }
  // The readers start at once, with the world; the last hour of recorded tracks goes in beneath
  // what they deliver meanwhile, under the same rules. The history's reading keeps of each track
  // what a live track keeps of the same reports at the same map, as it reads them, and holds each
  // to the bound and the budget as it builds it, so that a busy sky's hour is never held whole.
  QelRecentTracksReload::Environment reload;
  reload.recentTracks = [history = history_, bound = environment_.pointBound,
                         budget = tracks_->pointBudget().points(), map = baseMap_->map()](
                            QelDate now, std::function<void(std::vector<QelTrack>)> done) {
    auto kept = std::make_shared<QelReloadedPointKeeping>(bound, budget, now);
    auto keeping = std::make_shared<QelHistoryReader::ReloadKeeping>();
    keeping->counted = [kept](std::vector<uint32_t> counts) { kept->counted(std::move(counts)); };
    keeping->keep = [kept](QelTrack& track) { kept->keep(track); };
    history->recentTracks(now, map, bound.pointInterval, std::move(done), std::move(keeping));
  };
  reload.configs = [this] { return networkConfigs(); };
  reload.isTerminating = [this] { return run_.isTerminating(); };
  reload.effects = tracks_->effects();
  reload.devices = environment_.gliderDevices;
  reload.mainThread = mainThread_;
  reload.background = background_;
  startReaders();
  if (run_.hasSetupEnded()) return;
  // The set-up run ends with the reload.
  run_.setAwaitingReload(true);
  QPointer<QelWorld> self(this);
  QelRecentTracksReload::run(std::move(reload), clock_->now(),
                             [self](QelRecentTracksReload::Result result) {
                               if (!self || self->run_.hasSetupEnded()) return;
                               self->run_.setAwaitingReload(false);
                               self->tracks_->reload(std::move(result.tracks),
                                                     std::move(result.ognSendersByAddress));
                               self->run_.endSetup();
                             });
}

void QelWorld::startReaders() {
  if (run_.isTerminating()) {
    run_.endSetup();
    return;
  }
  updateConnections();
  services_->start();
  upkeep_->start();
}

// ---------------------------------------------------------------------------------------------
// Passes and restarts: the source supervisor queues them one after another.

void QelWorld::updateConnections() { sources_->updateConnections(); }

void QelWorld::restartReaders() {
  setup([this] {
    if (run_.isTerminating()) return;
    sources_->restartReaders();
  });
}

// ---------------------------------------------------------------------------------------------
// Shut-down

void QelWorld::terminate(std::function<void()> done) {
  if (!run_.beginTermination(std::move(done))) return;
  upkeep_->stop();
  tracks_->cancelPublication();
  storeTasks_->cancelAll();
  QelDeferredStoreTasks::saveLearnedRegistrations(settings_->settings(), datalink_->learnedRegistrations());
  services_->stop();
  background_->cancel();
  post([this] { terminationBody(); });
}

void QelWorld::terminationBody() {
  // Waits for the set-up run, then for the passes, each checking isTerminating at its next step.
  if (run_.isSetupRunning()) {
    // A reload that sees the quit ends without answering: the run ends here.
    if (run_.isAwaitingReload()) {
      run_.setAwaitingReload(false);
      run_.endSetup();
    } else {
      run_.whenSetupEnds([this] { terminationBody(); });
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
    if (self) self->run_.endTermination();
  });
}
