#pragma once
// This computer's own position: the service hands each fix to its owner's handler and keeps the
// last authorisation status, fix and error as observable properties.
//
// The owner drives the requests through manager(): to ask for a fix,
// requestWhenInUseAuthorization() then requestLocation(); to tear down, stopUpdatingLocation(),
// then setDelegate(nullptr), then destroy the service. The service lives on the main thread; its
// manager's callbacks arrive there, and it must be destroyed there (deleteLater() from elsewhere).

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/location.h"
#include "common/qt/location_manager.h"

class QelLocationService : public QObject, public QelLocationManagerDelegate {
  Q_OBJECT

 public:
  // Receives each fix, synchronously from the manager's callback; must not block.
  using LocationHandler = std::function<void(const QelLocation&)>;

  // With the platform's location manager (QtPositioning).
  explicit QelLocationService(LocationHandler handler, QObject* parent = nullptr);
  // With the given manager (tests, other platforms).
  QelLocationService(std::unique_ptr<QelLocationManager> manager, LocationHandler handler,
                     QObject* parent = nullptr);
  ~QelLocationService() override;

  QelLocationManager& manager() const { return *locationManager; }

  QelLocationAuthorization authorization() const { return currentAuthorization; }
  const std::optional<QelLocation>& coordinate() const { return currentCoordinate; }
  const std::optional<QelLocationError>& lastError() const { return currentError; }

  void locationManagerDidChangeAuthorization(QelLocationManager& manager) override;
  void locationManagerDidUpdateLocations(QelLocationManager& manager,
                                         const std::vector<QelLocation>& locations) override;
  void locationManagerDidFail(QelLocationManager& manager, const QelLocationError& error) override;

 Q_SIGNALS:
  void authorizationChanged();
  void coordinateChanged();
  void lastErrorChanged();

 private:
  std::unique_ptr<QelLocationManager> locationManager;
  QelLocationAuthorization currentAuthorization = QelLocationAuthorization::notDetermined;
  std::optional<QelLocation> currentCoordinate;
  std::optional<QelLocationError> currentError;
  LocationHandler locationHandler;
};
