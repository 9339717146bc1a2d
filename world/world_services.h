#pragma once
// The platform services the world runs while it is set up: the location service (whose answers
// reach the world through the reader callbacks' location hand-over), the Bluetooth scan, and the
// receiver box's Bluetooth bridge when a source used it; and the user's location, which a GPS
// fix or the location service moves.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "common/executor.h"
#include "common/internet_conditions.h"
#include "common/location.h"
#include "world/reader_callbacks.h"

class QelLocationService;

class QelWorldServices {
 public:
  struct Environment {
    // The weak world the location service's answers go to.
    std::shared_ptr<QelWorldBox> box;
    std::shared_ptr<QelExecutor> mainThread;
    // Makes the location service with the handler given; null: the platform's.
    std::function<std::unique_ptr<QelLocationService>(std::function<void(const QelLocation&)>)>
        makeLocationService;
    std::function<void()> startBluetoothScan;
    std::function<void()> stopBluetoothScan;
    std::function<void()> terminateBluetoothBridge;
    // Told of each new location of the user.
    std::shared_ptr<QelInternetConditions> conditions;
    std::function<void(const std::optional<QelLocation>&)> followLocation;
    // Called after the services or the user's location changed.
    std::function<void()> changed;
    std::function<void()> locationChanged;
  };

  explicit QelWorldServices(Environment environment);
  // Stops the location service's hand-over and the service itself.
  ~QelWorldServices();

  QelWorldServices(const QelWorldServices&) = delete;
  QelWorldServices& operator=(const QelWorldServices&) = delete;

  // Starts the location service (asking for a first location) and the Bluetooth scan.
  void start();
  // Stops the location service and the Bluetooth scan, and ends the Bluetooth bridge when a
  // source used it.
  void stop();
  // Asks the location service for a fresh location.
  void requestLocation();

  QelLocationService* locationService() const { return locationService_.get(); }
  bool isBluetoothScanning() const { return bluetoothScanning_; }
  bool usesBluetoothTransport() const { return usesBluetoothTransport_; }
  void setUsesBluetoothTransport(bool uses);

  const std::optional<QelLocation>& myLocation() const { return myLocation_; }
  // Stores the location (a change notifies) and, when it differs from the one before, hands it to
  // the internet conditions and to the readers that follow the user's location.
  void setMyLocation(std::optional<QelLocation> location);

 private:
  Environment environment_;
  std::unique_ptr<QelLocationService> locationService_;
  std::unique_ptr<QelLocationCallback> locationCallback_;
  bool bluetoothScanning_ = false;
  bool usesBluetoothTransport_ = false;
  std::optional<QelLocation> myLocation_;
};
