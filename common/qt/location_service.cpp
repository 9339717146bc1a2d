/*
 * Takes the manager's callbacks and splits each fix two ways: straight to the owner's handler, and
 * through the event loop into the observable properties. Status and errors reach only the
 * properties, though a granted status also triggers a request for a fix. Because the property
 * updates are queued, a handler that reads coordinate() still sees the earlier value.
 */
#include "common/qt/location_service.h"

#include <QtCore/QThread>

#include "common/qt/positioning_location_manager.h"

QelLocationService::QelLocationService(LocationHandler handler, QObject* parent)
    : QelLocationService(std::make_unique<QelPositioningLocationManager>(), std::move(handler),
                         parent) {}

QelLocationService::QelLocationService(std::unique_ptr<QelLocationManager> manager,
                                       LocationHandler handler, QObject* parent)
    : QObject(parent), locationManager(std::move(manager)), locationHandler(std::move(handler)) {
  locationManager->setDelegate(this);
  locationManager->setDesiredAccuracy(QelLocationManager::kAccuracyHundredMeters);
}

QelLocationService::~QelLocationService() {
  // The manager dies with the service; make sure nothing it still delivers reaches a dead delegate.
  if (locationManager->delegate() == this) locationManager->setDelegate(nullptr);
}

void QelLocationService::locationManagerDidChangeAuthorization(QelLocationManager& manager) {
  Q_ASSERT(QThread::currentThread() == thread());
  // Read now and carried by value, so the queued update reports the status that belongs to this
  // callback.
  const QelLocationAuthorization status = manager.authorizationStatus();
  QMetaObject::invokeMethod(
      this,
      [this, status] {
        // Compared when the update runs, not when it is queued, so two equal reports in a row emit
        // one signal.
        if (status == currentAuthorization) return;
        currentAuthorization = status;
        Q_EMIT authorizationChanged();
      },
      Qt::QueuedConnection);
  // Runs for every report of this status, even an unchanged one, and asks for one fix without
  // waiting for the owner.
  if (status == QelLocationAuthorization::authorizedAlways) manager.requestLocation();
}

void QelLocationService::locationManagerDidUpdateLocations(
    QelLocationManager&, const std::vector<QelLocation>& locations) {
  Q_ASSERT(QThread::currentThread() == thread());
  if (locations.empty()) return;
  // Only the newest fix matters.
  const QelLocation location = locations.back();
  QMetaObject::invokeMethod(
      this,
      [this, location] {
        // An equal fix emits no signal, yet the handler below still receives it.
        const bool same = currentCoordinate == location;
        currentCoordinate = location;
        if (!same) Q_EMIT coordinateChanged();
      },
      Qt::QueuedConnection);
  if (locationHandler) locationHandler(location);
}

void QelLocationService::locationManagerDidFail(QelLocationManager&, const QelLocationError& error) {
  Q_ASSERT(QThread::currentThread() == thread());
  // Bound to this object as context, so an update still queued when the service is destroyed is
  // discarded.
  QMetaObject::invokeMethod(
      this,
      [this, error] {
        // Every failure is news, even a repeat of the last one.
        currentError = error;
        Q_EMIT lastErrorChanged();
      },
      Qt::QueuedConnection);
}
