#pragma once
// The platform's location manager as the location service sees it: asks for authorisation and for
// single fixes, and reports authorisation changes, fixes and failures to its delegate on the thread
// it was created on. QelPositioningLocationManager is the QtPositioning implementation; tests use
// their own.

#include <cstdint>
#include <string>
#include <vector>

#include "common/location.h"

// Authorisation status with its stored raw values.
enum class QelLocationAuthorization : int32_t {
  notDetermined = 0,
  restricted = 1,
  denied = 2,
  authorizedAlways = 3,
  authorizedWhenInUse = 4,
};

// A failure reported by a location manager: a code of the manager's own and a text for people.
struct QelLocationError {
  int32_t code = 0;
  std::string text;

  friend bool operator==(const QelLocationError&, const QelLocationError&) = default;
};

class QelLocationManager;

class QelLocationManagerDelegate {
 public:
  virtual void locationManagerDidChangeAuthorization(QelLocationManager& manager) = 0;
  // Oldest first; never called with an empty list by QelPositioningLocationManager, but
  // delegates must accept one.
  virtual void locationManagerDidUpdateLocations(QelLocationManager& manager,
                                                 const std::vector<QelLocation>& locations) = 0;
  virtual void locationManagerDidFail(QelLocationManager& manager,
                                      const QelLocationError& error) = 0;

 protected:
  ~QelLocationManagerDelegate() = default;
};

class QelLocationManager {
 public:
  // The accuracy the service asks for, in metres.
  static constexpr double kAccuracyHundredMeters = 100.0;

  virtual ~QelLocationManager() = default;

  virtual void requestWhenInUseAuthorization() = 0;
  // One fix, delivered later through the delegate (or a failure); no continuous updates.
  virtual void requestLocation() = 0;
  // Cancels updates and any single fix still under way.
  virtual void stopUpdatingLocation() = 0;
  virtual QelLocationAuthorization authorizationStatus() const = 0;
  virtual void setDesiredAccuracy(double metres) = 0;

  // The delegate is not owned; clear it before the delegate goes away.
  virtual void setDelegate(QelLocationManagerDelegate* delegate) { currentDelegate = delegate; }
  QelLocationManagerDelegate* delegate() const { return currentDelegate; }

 private:
  QelLocationManagerDelegate* currentDelegate = nullptr;
};
