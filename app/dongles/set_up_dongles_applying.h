#pragma once
// The set-up guide's last step: applying the proposal, after asking to unpin dongles that
// tolvane.conf names, and what it did. Applying works on copies taken when it starts (the proposal
// with the dongles the receiver lists at that moment, the state, the unpin flag) and never undoes
// what went through; its result is written through a guarded pointer.
//
// Main thread only.

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>

#include <optional>
#include <string>
#include <utility>

#include "app/dongles/set_up_dongles_step.h"

class QWidget;
struct QelDonglesGuideEnvironment;

class QelDonglesGuideApplying {
 public:
  explicit QelDonglesGuideApplying(const QelDonglesGuideEnvironment& guide) : guide_(guide) {}

  bool isApplying() const { return isApplying_; }
  const std::optional<QelSetUpDonglesApplied>& applied() const { return applied_; }
  const std::optional<std::string>& applyError() const { return applyError_; }
  bool isConfirmingUnpin() const { return unpinQuestion_ != nullptr; }
  // The pinned-dongle question's title and message.
  std::pair<std::string, std::string> unpinQuestion() const;

  void applyOrConfirm();
  void apply(bool unpin);

  // The step's body.
  QWidget* doneStep();

 private:
  void askToUnpin();

  const QelDonglesGuideEnvironment& guide_;
  bool isApplying_ = false;
  std::optional<QelSetUpDonglesApplied> applied_;
  std::optional<std::string> applyError_;
  QPointer<QMessageBox> unpinQuestion_;
};
