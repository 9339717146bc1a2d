#pragma once
// The privacy sweep over the recorded gliders: applies the OGN device database's choices to the
// gliders already in the history, in steps of at most 1000 vehicles, one transaction each. A
// glider whose owner does not want it tracked is forgotten (at once in memory, with the next
// batch in the file); one whose owner does not want it identified loses its identifying fields in
// every sighting, in memory and stored; receivers are left alone. A sweep may be limited to some
// device addresses. A request while a sweep runs is queued, one at most (the addresses of later
// requests merge into it, a request for all makes it one for all), and runs when the sweep ends.
// A complete sweep for all stamps meta "privacy_swept". Recorder's queue only.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "history/history_database.h"
#include "history/history_recorder_privacy.h"
#include "history/history_sighting_book.h"

class QelHistoryPrivacySweep {
 public:
  struct PrivacyState {
    bool isRunning = false;
    int64_t cursor = 0;
    std::optional<std::set<std::string>> addresses;
    bool queued = false;
    std::optional<std::set<std::string>> queuedAddresses;
  };

  struct PrivacyStepResult {
    double milliseconds = 0;
    int64_t vehiclesRead = 0;
    int64_t removed = 0;
    int64_t rewritten = 0;
    bool more = false;
  };

  using ForgetVehicle = std::function<void(int kind, const std::string& sender)>;

  // The book (whose sightings in memory are stripped too) outlives the sweep; `forgetVehicle`
  // forgets a glider everywhere; failures go to `note`.
  QelHistoryPrivacySweep(QelHistorySightingBook& sightings, ForgetVehicle forgetVehicle,
                         std::function<void(const std::string&)> note);

  // Starts a sweep (true) or queues the request behind the running one (false).
  bool requestPrivacySweep(std::optional<std::set<std::string>> addresses);
  // One step on `db`; `more` says whether another should follow. Throws nothing.
  PrivacyStepResult privacySweepStep(QelHistoryDatabase& db, QelHistoryGliderDevices& devices,
                                     int64_t now);
  // Ends the sweep (the history cannot be swept now); a queued request stays queued.
  void stop() { state_.isRunning = false; }
  void clear() { state_ = PrivacyState{}; }

  const PrivacyState& state() const { return state_; }

 private:
  void sweepGliders(QelHistoryDatabase& database, int kind, PrivacyStepResult& stats,
                    QelHistoryGliderDevices& devices, int64_t now);
  int64_t anonymizeVehicle(QelHistoryDatabase& db, int64_t vehicleId, int kind,
                           const std::string& sender);

  QelHistorySightingBook& sightings_;
  ForgetVehicle forgetVehicle_;
  std::function<void(const std::string&)> note_;
  PrivacyState state_;
};
