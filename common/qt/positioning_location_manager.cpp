/*
 * Adapts a QGeoPositionInfoSource to single requests. A flag, requestPending, is raised by
 * requestLocation() and lowered by the first valid fix, a failure or a stop; whatever the source
 * reports while it is down goes nowhere. Thus each request brings the delegate at most one
 * outcome. Without a source the object still works, but says restricted and answers requests with
 * a failure.
 */
#include "common/qt/positioning_location_manager.h"

#include <QtPositioning/QGeoPositionInfo>
#include <QtPositioning/QGeoPositionInfoSource>

namespace positioning_location_manager_detail {

QString errorText(int error) {
  switch (error) {
    case QGeoPositionInfoSource::AccessError:
      return QStringLiteral("Access to the position source was refused.");
    case QGeoPositionInfoSource::ClosedError:
      return QStringLiteral("The position source was closed.");
    case QGeoPositionInfoSource::UpdateTimeoutError:
      return QStringLiteral("No position arrived in time.");
    default:
      return QStringLiteral("The position source failed.");
  }
}

}  // namespace positioning_location_manager_detail

// createDefaultSource() returns null when the platform offers no source, and the other constructor
// accepts that.
QelPositioningLocationManager::QelPositioningLocationManager(QObject* parent)
    : QelPositioningLocationManager(QGeoPositionInfoSource::createDefaultSource(nullptr), parent) {}

QelPositioningLocationManager::QelPositioningLocationManager(QGeoPositionInfoSource* given,
                                                             QObject* parent)
    : QObject(parent), source(given) {
  if (!source) return;
  // Ownership passes to this object: a source given by the caller is deleted with the manager.
  source->setParent(this);
  connect(source, &QGeoPositionInfoSource::positionUpdated, this,
          &QelPositioningLocationManager::positionUpdated);
  connect(source, &QGeoPositionInfoSource::errorOccurred, this,
          [this](QGeoPositionInfoSource::Error error) { errorOccurred(int(error)); });
  setDesiredAccuracy(kAccuracyHundredMeters);
}

QelPositioningLocationManager::~QelPositioningLocationManager() = default;

void QelPositioningLocationManager::requestWhenInUseAuthorization() {
  // Nothing to ask: access is decided by whether a position source exists.
}

void QelPositioningLocationManager::requestLocation() {
  // Raised before the source is checked, because fail() discards a failure when no request is
  // pending.
  requestPending = true;
  if (!source) {
    // Queued so that the delegate hears of the failure after requestLocation() has returned, as
    // with a real source. A stop in between lowers the flag and silences it.
    QMetaObject::invokeMethod(
        this, [this] { fail(kNoSourceError, QStringLiteral("No position source is available.")); },
        Qt::QueuedConnection);
    return;
  }
  source->requestUpdate();
}

void QelPositioningLocationManager::stopUpdatingLocation() {
  // Continuous updates are never started; a single fix under way cannot be withdrawn from the
  // source, so it is ignored when it comes.
  requestPending = false;
}

QelLocationAuthorization QelPositioningLocationManager::authorizationStatus() const {
  // The status depends only on whether a source exists, so it does not change during the object's
  // life.
  return source ? QelLocationAuthorization::authorizedAlways : QelLocationAuthorization::restricted;
}

void QelPositioningLocationManager::setDesiredAccuracy(double metres) {
  if (!source) return;
  // Anything coarser than about a hundred metres may come from any method; finer asks for
  // satellites, which the source falls back from when it has none.
  source->setPreferredPositioningMethods(metres < kAccuracyHundredMeters
                                             ? QGeoPositionInfoSource::SatellitePositioningMethods
                                             : QGeoPositionInfoSource::AllPositioningMethods);
}

void QelPositioningLocationManager::setDelegate(QelLocationManagerDelegate* delegate) {
  QelLocationManager::setDelegate(delegate);
  // Clearing the delegate announces nothing.
  if (!delegate) return;
  // Each newly set delegate is told the status once the event loop runs, not inside this call;
  // QelLocationService sets itself from its constructor and gets its first status this way.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The delegate is looked up again at delivery, so one cleared meanwhile is not called.
        if (auto* d = this->delegate()) d->locationManagerDidChangeAuthorization(*this);
      },
      Qt::QueuedConnection);
}

void QelPositioningLocationManager::positionUpdated(const QGeoPositionInfo& info) {
  if (!requestPending) return;
  const QGeoCoordinate c = info.coordinate();
  if (!c.isValid()) return;  // not a fix; keep waiting for one
  // Lowered before the delegate is called, so that it may ask for the next fix from within the
  // callback and that request is kept.
  requestPending = false;
  if (auto* d = delegate())
    d->locationManagerDidUpdateLocations(*this, {QelLocation{c.latitude(), c.longitude()}});
}

void QelPositioningLocationManager::errorOccurred(int error) {
  // The source's "no error" value must not use up the pending request.
  if (error == QGeoPositionInfoSource::NoError) return;
  fail(error, positioning_location_manager_detail::errorText(error));
}

void QelPositioningLocationManager::fail(int32_t code, const QString& text) {
  // An error that comes after the fix, or after a stop, has no request to answer and is dropped.
  if (!requestPending) return;
  requestPending = false;
  if (auto* d = delegate()) d->locationManagerDidFail(*this, {code, text.toStdString()});
}
