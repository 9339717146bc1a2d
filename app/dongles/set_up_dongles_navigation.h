#pragma once
// The set-up guide's way through its steps: the step it shows, the steps it lists with their
// counter and titles, Back and Continue, and the footer with each step's main action, its
// secondary action and a note on why the action is unavailable. It reads the other parts of the
// guide through the guide's environment.
//
// Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dongles/set_up_dongles_step.h"

class QWidget;
struct QelDonglesGuideEnvironment;

class QelDonglesGuideNavigation {
 public:
  using Step = QelSetUpDonglesStep;

  QelDonglesGuideNavigation(const QelDonglesGuideEnvironment& guide, Step first);

  Step step() const { return step_; }
  void goTo(Step step) { step_ = step; }
  std::vector<Step> steps() const;
  std::optional<std::string> stepCountText() const;
  std::string title() const;

  void continueToListening();
  void goBack();
  void continueFromJobs(bool toSettings);

  std::optional<QelSetUpDonglesFooterAction> primaryAction() const;
  std::optional<std::pair<std::string, std::function<void()>>> secondaryAction() const;
  std::optional<std::string> footerNote() const;
  bool showsBack() const;
  bool showsCancel() const;
  bool isCancelEnabled() const;

  // The footer's bar, under the steps; rebuilt with the guide.
  QWidget* footer() const { return footer_; }
  void rebuildFooter();

 private:
  const QelDonglesGuideEnvironment& guide_;
  Step step_;
  QWidget* footer_;
};
