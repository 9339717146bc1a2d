// The world's platform services: started at set-up, stopped at shut-down.

#include "world/world_services.h"

#include <utility>

#include "common/qt/location_service.h"

// Runs the location service and the Bluetooth scan between start() and stop(), and passes on the
// user's location when it changes. The functions that make the location service, start or stop the
// scan and end the bridge may be empty and are tested before use. The conditions, changed,
// locationChanged and followLocation are used untested, so the environment must supply them.
QelWorldServices::QelWorldServices(Environment environment) : environment_(std::move(environment)) {}

// Unlike stop(), this calls none of the environment's functions. The hand-over is stopped and the
// delegate detached before the members themselves are destroyed.
QelWorldServices::~QelWorldServices() {
  if (locationCallback_) locationCallback_->stop();
  if (locationService_) {
    locationService_->manager().stopUpdatingLocation();
    locationService_->manager().setDelegate(nullptr);
  }
}

void QelWorldServices::start() {
  locationCallback_ = std::make_unique<QelLocationCallback>(environment_.box, environment_.mainThread);
  auto handler = locationCallback_->handler();
  locationService_ = environment_.makeLocationService
                         ? environment_.makeLocationService(std::move(handler))
                         : std::make_unique<QelLocationService>(std::move(handler));
  // A supplied factory may return null; the scan still starts then, and requestLocation() does
  // nothing.
  if (locationService_) {
    locationService_->manager().requestWhenInUseAuthorization();
    locationService_->manager().requestLocation();
  }
  if (environment_.startBluetoothScan) environment_.startBluetoothScan();
  bluetoothScanning_ = true;
  environment_.changed();
}

void QelWorldServices::stop() {
  if (locationService_) {
    locationService_->manager().stopUpdatingLocation();
    locationService_->manager().setDelegate(nullptr);
    if (locationCallback_) locationCallback_->stop();
    // With the service gone, a second stop() skips this block and its notification.
    locationService_.reset();
    environment_.changed();
  }
  if (bluetoothScanning_ && environment_.stopBluetoothScan) environment_.stopBluetoothScan();
  if (usesBluetoothTransport_ && environment_.terminateBluetoothBridge)
    environment_.terminateBluetoothBridge();
}

void QelWorldServices::requestLocation() {
  if (!locationService_) return;
  locationService_->manager().requestWhenInUseAuthorization();
  locationService_->manager().requestLocation();
}

void QelWorldServices::setUsesBluetoothTransport(bool uses) {
  if (usesBluetoothTransport_ == uses) return;
  usesBluetoothTransport_ = uses;
  environment_.changed();
}

void QelWorldServices::setMyLocation(std::optional<QelLocation> location) {
  // Two absent locations compare equal, so clearing an unset location notifies no one.
  if (myLocation_ == location) return;
  myLocation_ = location;
  environment_.locationChanged();
  environment_.conditions->setMyLocation(location);
  environment_.followLocation(location);
}
