/*
 * Holds at most one pending request and signals each change to it. Both post overloads and take go
 * through setRequest, which stores the new value before it emits, so a slot already reads the new
 * state.
 */
#include "history/qt/history_navigator.h"

QelHistoryNavigator& QelHistoryNavigator::shared() {
  static QelHistoryNavigator* navigator = new QelHistoryNavigator();  // kept for the process
  return *navigator;
}

QelHistoryNavigator::QelHistoryNavigator(QObject* parent) : QObject(parent) {}

void QelHistoryNavigator::setRequest(std::optional<Request> request) {
  if (request == request_) return;
  request_ = std::move(request);
  Q_EMIT requestChanged();
}

void QelHistoryNavigator::post(const QelTrack& track) {
  post(QelTrack::unescapedSender(track.sender), qelTrackKindFromSource(track.source));
}

void QelHistoryNavigator::post(std::string identifier, QelTrackKind kind) {
  setRequest(Request{request_ ? request_->id + 1 : 1, std::move(identifier), kind});
}

std::optional<QelHistoryNavigator::Request> QelHistoryNavigator::take() {
  std::optional<Request> taken = request_;
  // The copy is made first because this empties request_; with nothing pending, no signal goes
  // out.
  setRequest(std::nullopt);
  return taken;
}
