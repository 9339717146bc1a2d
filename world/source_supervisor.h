#pragma once
// The running readers of the configured sources, kept in step with the configuration: a
// reconciliation pass stops the readers whose connection changed or whose source went or was
// switched off, prunes the per-source tables, marks inactive sources off, and builds and starts a
// reader for every active source without one (or says why it cannot run). Passes, restarts and
// the rebuild of the internet readers are queued main-thread steps: they run one after another in
// the order they were requested and never overlap, each reading the configured sources of the
// moment it begins, and each re-checks that the world is not quitting before it starts a reader.
//
// It owns the reader factory, the per-source tables the readers' callbacks write
// (QelSourceStatuses), the intake gate every build hands over through, and the sources whose
// centre follows the user's location.
//
// Main thread only. A stopped build's callbacks are stopped before its reader, so nothing of it
// reaches the world afterwards; a record leaves the running table before its reader is stopped,
// so the current-reader guard already refuses what the stopping reader still reports.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/location.h"
#include "common/uuid.h"
#include "model/source_config.h"
#include "sources/handoff_gate.h"
#include "sources/source_status.h"
#include "world/reader_factory.h"
#include "world/source_statuses.h"

class QelSourceSupervisor {
 public:
  struct Environment {
    // The factory's environment; its intake gate is the supervisor's own.
    QelReaderFactory::Environment factory;
    // The tables' environment; the current-reader guard is the supervisor's own.
    QelSourceStatuses::Environment statuses;
    // The configured sources and the internet switch, as they are when read (required).
    std::function<std::vector<QelNetworkConfig>()> configs;
    std::function<bool()> internetSourcesEnabled;
    // The world is quitting: no pass starts a reader any more.
    std::function<bool()> isTerminating;
    // Runs work on the main thread's next turn, while the world exists (required).
    std::function<void(std::function<void()>)> post;
  };

  explicit QelSourceSupervisor(Environment environment);
  // Stops what still runs.
  ~QelSourceSupervisor();

  QelSourceSupervisor(const QelSourceSupervisor&) = delete;
  QelSourceSupervisor& operator=(const QelSourceSupervisor&) = delete;

  QelReaderFactory& factory() { return factory_; }
  QelSourceStatuses& statuses() { return statuses_; }
  const QelSourceStatuses& statuses() const { return statuses_; }
  const std::unordered_map<QelUuid, QelRunningSource>& readers() const { return readers_; }
  // The gate of every build's hand-over: closed while the history's inbox is full, so the readers
  // are held back until the recorder has taken it.
  const std::shared_ptr<QelHandoffGate>& intake() const { return intake_; }
  void followHistoryInbox(bool inboxFull);

  bool isCurrentReader(const QelUuid& id, const QelUuid& instance) const;
  // Enabled and, for the internet types, with the internet switch on.
  bool isSourceActive(const QelNetworkConfig& config) const;
  QelSourceStatus statusOfSource(const QelNetworkConfig& config) const;

  // Queues one reconciliation pass.
  void updateConnections();
  // Queues a step that starts every running reader again, one at a time.
  void restartReaders();
  // Queues a step that stops every internet reader, then reconciles, building them again.
  void restartInternetReaders();
  // One pass, at once (see above).
  void reconcileReaders();
  // Runs `work` once no pass or restart is queued or running (at once when none is).
  void whenPassesDone(std::function<void()> work);
  size_t passesPending() const { return passesPending_; }
  // Stops every reader, one at a time, and forgets the centre followers (shut-down).
  void stopAll();

  // Hands a new location to the sources whose centre follows the user's location.
  void followLocation(const std::optional<QelLocation>& location);

 private:
  bool isTerminating() const { return environment_.isTerminating && environment_.isTerminating(); }
  void runPass(std::function<void()> pass);
  // Takes the record out of the table, then stops its build.
  void stop(const QelUuid& id);
  static void stopReader(QelRunningSource& record);

  Environment environment_;
  std::shared_ptr<QelHandoffGate> intake_ = std::make_shared<QelHandoffGate>();
  QelReaderFactory factory_;
  QelSourceStatuses statuses_;
  std::unordered_map<QelUuid, QelRunningSource> readers_;
  // Sources whose centre follows the user's location (APRS-IS and OGN readers, once they exist).
  std::unordered_map<QelUuid, std::function<void(const std::optional<QelLocation>&)>>
      centreFollowers_;
  size_t passesPending_ = 0;
  std::vector<std::function<void()>> passWaiters_;
};
