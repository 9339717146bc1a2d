#pragma once
// The deferred work of the world's two busy stores: the FIS-B store and the datalink store change
// with every uplink or message, but views are told at most about once a second, and the
// registrations the datalink store learns reach the settings about 30 s after the first one,
// together with every one learned since, instead of one write per message.
//
// Stored form of the learned registrations ("datalinkRegistrations"): registration -> [aircraft
// address (text), last seen (seconds since 2001-01-01 UTC)].
//
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "common/qt/settings.h"
#include "model/records/learned_registrations.h"
#include "world/deferred_task.h"


class QelDeferredStoreTasks {
 public:
  static constexpr double kPublishDelay = 1.0;
  static constexpr double kSaveDelay = 30.0;
  static constexpr const char* kLearnedRegistrationsKey = "datalinkRegistrations";

  struct Environment {
    QelDelayQueue* delays = nullptr;  // required
    std::function<bool()> isTerminating;
    // Replaces the observed FIS-B store by a copy of the working one.
    std::function<void()> publishFisb;
    // Moves the observed datalink revision.
    std::function<void()> publishDatalink;
    // The datalink store's learned registrations as they are now.
    std::function<QelLearnedRegistrations()> learnedRegistrations;
    QelSettings* settings = nullptr;
  };

  explicit QelDeferredStoreTasks(Environment environment);

  // Each starts its task only when none is pending and the world is not terminating. The two
  // publications do nothing when they wake during termination and then stay pending, so none
  // starts again; the save does not consult termination when it wakes.
  void schedulePublishFisb() { fisb_.request(); }
  void schedulePublishDatalink() { datalink_.request(); }
  void scheduleSaveLearnedRegistrations() { save_.request(); }
  // Ends every pending task without its work.
  void cancelAll();

  bool isFisbPending() const { return fisb_.isPending(); }
  bool isDatalinkPending() const { return datalink_.isPending(); }
  bool isSavePending() const { return save_.isPending(); }

  // Writes the registrations in the stored form; nothing when there are none, so a stored
  // dictionary is never cleared.
  static void saveLearnedRegistrations(QelSettings& settings, const QelLearnedRegistrations& registrations);
  // The stored registrations; entries of another shape are skipped.
  static QelLearnedRegistrations loadLearnedRegistrations(const QelSettings& settings);

 private:
  void save();

  Environment environment_;
  QelDeferredTask fisb_;
  QelDeferredTask datalink_;
  QelDeferredTask save_;
};
