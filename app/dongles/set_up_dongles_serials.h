#pragma once
// The set-up guide's first step: the dongles the receiver lists, and giving them serial numbers
// of their own when they share one or have one the decoders can't use. Writing the numbers is not
// tied to the guide: its result is written through a guarded pointer.
//
// Main thread only.

#include <optional>
#include <string>

#include "model/records/receiver_admin_state.h"

class QWidget;
struct QelDonglesGuideEnvironment;

class QelDonglesGuideSerials {
 public:
  explicit QelDonglesGuideSerials(const QelDonglesGuideEnvironment& guide) : guide_(guide) {}

  bool isWritingSerials() const { return isWritingSerials_; }
  bool needsReplug() const { return needsReplug_; }
  const std::optional<std::string>& serialError() const { return serialError_; }

  void writeSerials();
  void restartReceiver();

  // The step's body.
  QWidget* donglesStep(const QelReceiverAdminState& state);

 private:
  const QelDonglesGuideEnvironment& guide_;
  bool isWritingSerials_ = false;
  bool needsReplug_ = false;
  std::optional<std::string> serialError_;
};
