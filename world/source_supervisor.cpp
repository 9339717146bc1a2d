// The running readers and the reconciliation pass that keeps them in step with the configured
// sources, queued one after another on the main thread.

#include "world/source_supervisor.h"

#include <algorithm>
#include <utility>

#include "world/source_bookkeeping.h"

namespace source_supervisor_detail {

QelReaderFactory::Environment withIntake(QelReaderFactory::Environment environment,
                                         std::shared_ptr<QelHandoffGate> intake) {
  environment.intake = std::move(intake);
  return environment;
}

}  // namespace source_supervisor_detail

QelSourceSupervisor::QelSourceSupervisor(Environment environment)
    : environment_(std::move(environment)),
      factory_(source_supervisor_detail::withIntake(environment_.factory, intake_)),
      statuses_([this] {
        auto statuses = environment_.statuses;
        statuses.isCurrentReader = [this](const QelUuid& id, const QelUuid& instance) {
          return isCurrentReader(id, instance);
        };
        return statuses;
      }()) {}

QelSourceSupervisor::~QelSourceSupervisor() {
  for (auto& [id, record] : readers_) stopReader(record);
  readers_.clear();
}

void QelSourceSupervisor::followHistoryInbox(bool inboxFull) {
  // While the recorder has not taken a full inbox, every reader's values wait in its hand-over,
  // and at the hand-over's bound the reader stops reading: its peer is held by TCP flow control.
  if (inboxFull)
    intake_->close();
  else
    intake_->open();
}

bool QelSourceSupervisor::isCurrentReader(const QelUuid& id, const QelUuid& instance) const {
  const auto found = readers_.find(id);
  return found != readers_.end() && found->second.instance == instance;
}

bool QelSourceSupervisor::isSourceActive(const QelNetworkConfig& config) const {
  return QelSourceBookkeeping::isSourceActive(config, environment_.internetSourcesEnabled());
}

QelSourceStatus QelSourceSupervisor::statusOfSource(const QelNetworkConfig& config) const {
  return statuses_.statusOf(config, isSourceActive(config));
}

// ---------------------------------------------------------------------------------------------
// Passes and restarts: each is one queued main-thread step.

void QelSourceSupervisor::runPass(std::function<void()> pass) {
  ++passesPending_;
  environment_.post([this, pass = std::move(pass)] {
    pass();
    if (--passesPending_ == 0) {
      auto waiters = std::exchange(passWaiters_, {});
      for (auto& waiter : waiters) waiter();
    }
  });
}

void QelSourceSupervisor::whenPassesDone(std::function<void()> work) {
  if (passesPending_ == 0) {
    work();
    return;
  }
  passWaiters_.push_back(std::move(work));
}

void QelSourceSupervisor::updateConnections() {
  if (isTerminating()) return;
  runPass([this] { reconcileReaders(); });
}

void QelSourceSupervisor::restartReaders() {
  runPass([this] {
    std::vector<std::shared_ptr<QelWaypointReader>> running;
    running.reserve(readers_.size());
    for (const auto& [id, record] : readers_) running.push_back(record.reader);
    for (const auto& reader : running) {
      if (isTerminating()) return;
      reader->start();
    }
  });
}

void QelSourceSupervisor::restartInternetReaders() {
  if (isTerminating()) return;
  runPass([this] {
    // One at a time, the record removed before its reader is stopped.
    for (;;) {
      const auto found = std::find_if(readers_.begin(), readers_.end(), [](const auto& entry) {
        return entry.second.config.isInternet();
      });
      if (found == readers_.end()) break;
      stop(found->first);
    }
    reconcileReaders();
  });
}

void QelSourceSupervisor::reconcileReaders() {
  if (isTerminating()) return;
  const auto configs = environment_.configs();
  const bool internetOn = environment_.internetSourcesEnabled();

  std::unordered_map<QelUuid, QelNetworkConfig> wanted;
  for (const auto& config : configs)
    if (QelSourceBookkeeping::isSourceActive(config, internetOn))
      wanted.insert_or_assign(config.id, config);

  // Stop what must stop, one reader at a time; the record goes first, so callbacks of the reader
  // being stopped no longer pass the current-reader guard.
  std::vector<QelUuid> stopping;
  for (const auto& [id, record] : readers_) {
    const auto want = wanted.find(id);
    if (want == wanted.end() || !want->second.sameConnection(record.config)) stopping.push_back(id);
  }
  for (const auto& id : stopping) stop(id);

  statuses_.prune(configs, wanted);

  for (const auto& config : configs)
    if (!QelSourceBookkeeping::isSourceActive(config, internetOn))
      statuses_.place(config.id, QelSourceStatus::off());

  for (const auto& config : configs) {
    if (!QelSourceBookkeeping::isSourceActive(config, internetOn) || readers_.contains(config.id))
      continue;
    // With a duplicated identifier the later entry is the one that runs.
    const auto& chosen = wanted.at(config.id);
    if (isTerminating()) return;
    auto record = factory_.makeReader(chosen, QelUuid::random());
    if (!record.reader) {
      statuses_.place(
          config.id, QelSourceStatus::unavailable(QelSourceBookkeeping::unavailableReason(chosen)));
      continue;
    }
    const auto reader = record.reader;
    if (record.followLocation) centreFollowers_.insert_or_assign(config.id, record.followLocation);
    readers_.insert_or_assign(config.id, std::move(record));
    statuses_.place(config.id, QelSourceStatus::connecting());
    reader->start();
  }
}

void QelSourceSupervisor::stopAll() {
  std::vector<QelRunningSource> records;
  records.reserve(readers_.size());
  for (auto& [id, record] : readers_) records.push_back(std::move(record));
  readers_.clear();
  centreFollowers_.clear();
  for (auto& record : records) stopReader(record);
}

void QelSourceSupervisor::stop(const QelUuid& id) {
  auto node = readers_.extract(id);
  centreFollowers_.erase(id);
  if (!node.empty()) stopReader(node.mapped());
}

void QelSourceSupervisor::stopReader(QelRunningSource& record) {
  // The callbacks first: a reader blocked handing a value to the main thread wakes, and nothing
  // of this build reaches the world afterwards.
  if (record.callbacks) record.callbacks->stop();
  if (record.reader) record.reader->stop();
}

void QelSourceSupervisor::followLocation(const std::optional<QelLocation>& location) {
  for (const auto& [id, follow] : centreFollowers_)
    if (follow) follow(location);
}
