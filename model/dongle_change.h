#pragma once
// Giving a dongle another job, as its page plans and describes it: the job rows with their titles
// and descriptions, the planned change with the question, message and button of its confirmation
// and the jobs to send (a job another dongle has swaps the two; pinned jobs go back to the
// receiver's own choice), and the "About" facts of the dongle. Pure; planned from the receiver's
// latest state each time.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/records/receiver_admin_state.h"

struct QelDongleChange {
  std::optional<QelDongleRole> job;  // none: make it a spare
  std::map<std::string, std::string> jobs;  // dongle key to job text or "none", for "assign"
  std::string question;
  std::string message;
  std::string action;
  bool unpin = false;
  // Set when the change cannot be made as asked; the page shows it instead of a confirmation.
  std::optional<std::string> refusal;

  friend bool operator==(const QelDongleChange&, const QelDongleChange&) = default;
};

// One row of a dongle's job list.
struct QelDongleJobRow {
  std::optional<QelDongleRole> job;  // none: the Spare row
  std::string title;
  std::string band;
  std::string description;
  bool isCurrent = false;
  friend bool operator==(const QelDongleJobRow&, const QelDongleJobRow&) = default;
};

// "ADS-B", "FIS-B", "Remote ID", ... by feed name order of the feeds of a job.
std::vector<std::string> qelDongleJobFeedTitles(QelDongleRole role);

// The jobs the receiver lists (all of them when it lists none), then the Spare row.
std::vector<QelDongleJobRow> qelDongleJobRows(const QelReceiverAdminState& state,
                                              const QelReceiverAdminState::Dongle& dongle);
QelDongleChange qelPlanDongleChange(std::optional<QelDongleRole> job, const QelReceiverAdminState::Dongle& dongle,
                                    const QelReceiverAdminState& state);
// The verdict of the dongle in a survey, else its four best bands ("UAT 9 · AIS 3"), else "".
std::string qelDongleLastListenText(const QelReceiverListenResult& result, const std::string& key);
// The "About" rows: title and value, the optional ones only when they apply.
std::vector<std::pair<std::string, std::string>> qelDongleFactRows(const QelReceiverAdminState::Dongle& dongle,
                                                                   const std::optional<std::string>& lastListen,
                                                                   const QelReceiverAdminState& state);
