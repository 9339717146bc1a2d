#pragma once
// The set-up guide's proposal and the two steps that change it: a job for each dongle, and the
// settings the jobs need (the region's frequencies and the receiver's location). The proposal is
// made from a survey's result, or without one, in the region of the user's locale.
//
// Main thread only.

#include <optional>
#include <string>

#include "model/dongle_setup.h"
#include "model/records/receiver_admin_state.h"

class QWidget;
struct QelDonglesGuideEnvironment;

class QelDonglesGuideProposal {
 public:
  explicit QelDonglesGuideProposal(const QelDonglesGuideEnvironment& guide);

  // The region of the user's locale, as the proposal takes it; tests set another.
  void setCountryCode(std::optional<std::string> code) { countryCode_ = std::move(code); }
  const std::optional<QelDongleSetup>& setup() const { return setup_; }
  void propose(const QelReceiverAdminState& state, const std::optional<QelReceiverListenResult>& result);
  bool hasSettings(const QelReceiverAdminState& state) const;

  // The jobs step's menu: a job for a dongle, or none (spare).
  void setJob(std::optional<QelDongleRole> role, const std::string& key);
  // The settings step.
  std::string settingValue(const std::string& key) const;
  void setSetting(const std::string& key, const std::string& value);
  // The datalink region row: a region's name, or "current" for the receiver's own values.
  void chooseDatalinkRegion(const std::string& name);
  std::string datalinkSelection() const;
  void useThisMacsLocation();

  // The steps' bodies.
  QWidget* jobsStep(const QelReceiverAdminState& state, const std::optional<QelReceiverListenResult>& listenResult);
  QWidget* settingsStep(const QelReceiverAdminState& state);

 private:
  const QelDonglesGuideEnvironment& guide_;
  std::optional<std::string> countryCode_;
  std::optional<QelDongleSetup> setup_;
};
