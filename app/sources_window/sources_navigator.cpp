/*
 * Holds one pending request and signals its changes; setting the same value again is silent, so
 * clearing an empty request notifies nobody.
 */
#include "app/sources_window/sources_navigator.h"

QelSourcesNavigator& QelSourcesNavigator::shared() {
  static QelSourcesNavigator* navigator = new QelSourcesNavigator();  // kept for the process
  return *navigator;
}

QelSourcesNavigator::QelSourcesNavigator(QObject* parent) : QObject(parent) {}

void QelSourcesNavigator::setRequest(std::optional<Request> request) {
  if (request == request_) return;
  request_ = request;
  Q_EMIT requestChanged();
}
