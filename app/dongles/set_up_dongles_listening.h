#pragma once
// The set-up guide's listening step: the survey the guide started and waits for, its outcome, and
// the listening card, redrawn twice a second while a survey runs. The guide never cancels its own
// survey: it asks the box to stop, and the survey ends when the box answers. The survey is not tied
// to the guide: its result is written through a guarded pointer.
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "model/records/receiver_admin_state.h"
#include "receiver/receiver_admin.h"

class QTimer;
class QWidget;
struct QelDonglesGuideEnvironment;

class QelDonglesGuideListening {
 public:
  explicit QelDonglesGuideListening(const QelDonglesGuideEnvironment& guide);

  const std::optional<QelReceiverListenResult>& listenResult() const { return listenResult_; }
  bool isListeningTaskHeld() const { return listenTask_.has_value(); }
  const std::optional<std::string>& listenError() const { return listenError_; }
  // How often the guide asked the box to stop its survey.
  int cancelRequests() const { return cancelRequests_; }

  void startListening();
  void stopListening();
  // The proposal is made without a survey.
  void skipListening();
  // A survey this guide waits for is asked to stop.
  void stopSurveyWaitedFor();

  // The step's body, and the card's redrawing while a survey runs.
  QWidget* listenStep(const QelReceiverAdminState& state);
  void keepCardCurrent();

 private:
  QWidget* listeningCard(const QelReceiverListening& listening);
  void refreshListeningCard();
  double elapsed(const QelReceiverListening& listening) const;

  const QelDonglesGuideEnvironment& guide_;
  std::optional<QelReceiverListenResult> listenResult_;
  std::optional<int64_t> listenTask_;  // the number of the survey this guide waits for
  int64_t listenCount_ = 0;
  std::optional<std::string> listenError_;
  int cancelRequests_ = 0;
  QTimer* listeningTimer_;
};
