#pragma once
// The location manager over QtPositioning's default position source.
//
// Linux has no location permission prompt. With a position source the manager reports
// "authorised always" (so the service asks for a fix as soon as it is told the status); without
// one it reports "restricted", which the user cannot change, and every request fails with
// kNoSourceError instead of a fix. Delivery happens on the thread that created the manager, which
// needs an event loop.

#include <QtCore/QObject>

#include "common/qt/location_manager.h"

class QGeoPositionInfo;
class QGeoPositionInfoSource;

class QelPositioningLocationManager : public QObject, public QelLocationManager {
  Q_OBJECT

 public:
  // Error codes are QGeoPositionInfoSource::Error values, and this one when there is no source.
  static constexpr int32_t kNoSourceError = 100;

  // Uses the platform's default position source, when there is one.
  explicit QelPositioningLocationManager(QObject* parent = nullptr);
  // Uses the given source (taking ownership); nullptr means "no position source".
  QelPositioningLocationManager(QGeoPositionInfoSource* source, QObject* parent);
  ~QelPositioningLocationManager() override;

  bool hasSource() const { return source != nullptr; }

  void requestWhenInUseAuthorization() override;
  void requestLocation() override;
  void stopUpdatingLocation() override;
  QelLocationAuthorization authorizationStatus() const override;
  void setDesiredAccuracy(double metres) override;
  // Like the platform, tells a newly set delegate the authorisation status, after the call returns.
  void setDelegate(QelLocationManagerDelegate* delegate) override;

 private:
  void positionUpdated(const QGeoPositionInfo& info);
  void errorOccurred(int error);
  void fail(int32_t code, const QString& text);

  QGeoPositionInfoSource* source = nullptr;  // a child of this manager
  // A single fix was asked for and has not arrived, failed or been cancelled.
  bool requestPending = false;
};
