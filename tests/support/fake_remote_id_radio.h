#pragma once
// A Bluetooth LE radio a test drives by hand in place of QtBluetooth: it reports the states and
// advertisements the test gives it and counts the scans asked of it. Its GATT side is a scripted
// receiver box bridge: it connects, offers the bridge service with its TX and CMD characteristics,
// turns notifications on and takes every write, each answer posted to `answers` (the test's main
// thread executor) so that none comes inside its request; the test sends notifications, fails
// writes or drops the connection. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include "common/executor.h"
#include "feeds/bluetooth/decoders/bridge_protocol.h"
#include "feeds/bluetooth/remote_id_radio.h"

class QelFakeRemoteIdRadio final : public QelRemoteIdRadio {
 public:
  void setHandlers(StateHandler onState, AdvertisementHandler onAdvertisement) override {
    onState_ = std::move(onState);
    onAdvertisement_ = std::move(onAdvertisement);
  }
  State state() const override { return state_; }
  bool isScanning() const override { return scanning_; }
  void startScan(uint16_t serviceUuid) override {
    scannedService = serviceUuid;
    scanning_ = true;
    ++scanStarts;
  }
  void stopScan() override {
    scanning_ = false;
    deviceScanning = false;
    ++scanStops;
  }
  void startDeviceScan(const std::optional<QelUuid>& service, DeviceHandler onDevice) override {
    deviceScanService = service;
    onDevice_ = std::move(onDevice);
    deviceScanning = true;
    ++deviceScanStarts;
  }
  // A device heard by a running device scan.
  void hear(const Device& device) {
    if (deviceScanning && onDevice_) onDevice_(device);
  }

  // GATT ------------------------------------------------------------------------------------

  void setGattHandlers(GattHandlers handlers) override { gatt_ = std::move(handlers); }
  bool canRetrieve(const std::string& address) const override { return retrievable.count(address) > 0; }
  void connectPeripheral(const std::string& address) override {
    ++connects;
    connectedAddress = address;
    answer([this] {
      if (connectError || refusesConnection) {
        if (gatt_.failedToConnect) gatt_.failedToConnect(connectError);
      } else {
        isConnected = true;
        if (gatt_.connected) gatt_.connected();
      }
    });
  }
  void cancelConnection() override {
    ++cancels;
    isConnected = false;
  }
  void discoverServices(const QelUuid&) override {
    answer([this] {
      if (gatt_.servicesDiscovered) gatt_.servicesDiscovered(std::nullopt, services);
    });
  }
  void discoverCharacteristics(const QelUuid&, const std::vector<QelUuid>&) override {
    answer([this] {
      if (gatt_.characteristicsDiscovered) gatt_.characteristicsDiscovered(std::nullopt, characteristics);
    });
  }
  void setNotify(const QelUuid&, const QelUuid& characteristic, bool enabled) override {
    answer([this, characteristic, enabled] {
      if (gatt_.notificationState) gatt_.notificationState(characteristic, std::nullopt, enabled && notifies);
    });
  }
  void writeValue(const QelUuid&, const QelUuid& characteristic, std::string_view value) override {
    writes.emplace_back(value);
    std::optional<std::string> error;
    if (writeResult) error = writeResult(writes.back());
    if (holdsWrites) {
      heldWrites.push_back({characteristic, error});
      return;
    }
    answer([this, characteristic, error, written = writes.back()] {
      if (gatt_.written) gatt_.written(characteristic, error);
      if (!error && onWrite) onWrite(written);
    });
  }
  int64_t maximumWriteLength() const override { return maxWrite; }

  // The bridge notifies (on the calling thread, as the platform's callback would).
  void notify(std::string_view value) {
    if (gatt_.valueUpdated) gatt_.valueUpdated(QelBridgeProtocol::txUuid(), value);
  }
  // The connection ends by itself.
  void dropConnection(std::optional<std::string> error = std::nullopt) {
    isConnected = false;
    if (gatt_.disconnected) gatt_.disconnected(error);
  }
  // Answers the oldest held write.
  void releaseWrite() {
    if (heldWrites.empty()) return;
    const auto held = heldWrites.front();
    heldWrites.erase(heldWrites.begin());
    if (gatt_.written) gatt_.written(held.first, held.second);
  }
  // The CONNECT commands written so far, their other writes left out.
  std::vector<std::string> commands(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const auto& write : writes)
      if (write.rfind(prefix, 0) == 0) found.push_back(write);
    return found;
  }

  std::shared_ptr<QelExecutor> answers;  // required for GATT
  std::set<std::string> retrievable;
  bool refusesConnection = false;
  std::optional<std::string> connectError;
  std::vector<QelUuid> services{QelBridgeProtocol::serviceUuid()};
  std::vector<QelUuid> characteristics{QelBridgeProtocol::txUuid(), QelBridgeProtocol::cmdUuid()};
  bool notifies = true;
  int64_t maxWrite = 20;
  std::vector<std::string> writes;
  // The error of a write, or none; asked once per write.
  std::function<std::optional<std::string>(const std::string&)> writeResult;
  // Each successful write, after its answer: the scripted box reacts here.
  std::function<void(const std::string&)> onWrite;
  bool holdsWrites = false;  // writes wait for releaseWrite()
  std::vector<std::pair<QelUuid, std::optional<std::string>>> heldWrites;
  std::optional<QelUuid> deviceScanService;
  bool deviceScanning = false;
  int deviceScanStarts = 0;
  int connects = 0;
  int cancels = 0;
  bool isConnected = false;
  std::string connectedAddress;

  // The adapter changes state (a radio that leaves poweredOn stops scanning, as BlueZ does).
  void report(State state) {
    state_ = state;
    if (state != State::poweredOn) scanning_ = false;
    if (onState_) onState_(state);
  }
  void answer(std::function<void()> work) {
    if (answers) answers->post(std::move(work));
  }

  void advertise(const Advertisement& advertisement) {
    if (onAdvertisement_) onAdvertisement_(advertisement);
  }
  // Remote ID service data: application code, counter, payload.
  void advertise(const std::string& peripheral, uint8_t counter, const std::vector<uint8_t>& payload,
                 int64_t rssi = -60) {
    std::vector<uint8_t> data{0x0D, counter};
    data.insert(data.end(), payload.begin(), payload.end());
    advertise(Advertisement{peripheral, {{0xFFFA, data}}, rssi});
  }

  int scanStarts = 0;
  int scanStops = 0;
  bool released = false;  // its scanner has gone
  uint16_t scannedService = 0;

 private:
  StateHandler onState_;
  AdvertisementHandler onAdvertisement_;
  DeviceHandler onDevice_;
  GattHandlers gatt_;
  State state_ = State::unknown;
  bool scanning_ = false;
};

// Makes fake radios and keeps each, so a test can read its counts after its scanner went (the
// scanner then only drops its handle: the fake stops reporting and marks itself released).
struct QelFakeRemoteIdRadios {
  class Handle final : public QelRemoteIdRadio {
   public:
    explicit Handle(std::shared_ptr<QelFakeRemoteIdRadio> radio) : radio_(std::move(radio)) {}
    ~Handle() override {
      radio_->setHandlers(nullptr, nullptr);
      radio_->setGattHandlers({});
      radio_->released = true;
    }
    void setHandlers(StateHandler onState, AdvertisementHandler onAdvertisement) override {
      radio_->setHandlers(std::move(onState), std::move(onAdvertisement));
    }
    State state() const override { return radio_->state(); }
    bool isScanning() const override { return radio_->isScanning(); }
    void startScan(uint16_t serviceUuid) override { radio_->startScan(serviceUuid); }
    void stopScan() override { radio_->stopScan(); }
    void startDeviceScan(const std::optional<QelUuid>& service, DeviceHandler onDevice) override {
      radio_->startDeviceScan(service, std::move(onDevice));
    }
    void setGattHandlers(GattHandlers handlers) override { radio_->setGattHandlers(std::move(handlers)); }
    bool canRetrieve(const std::string& address) const override { return radio_->canRetrieve(address); }
    void connectPeripheral(const std::string& address) override { radio_->connectPeripheral(address); }
    void cancelConnection() override { radio_->cancelConnection(); }
    void discoverServices(const QelUuid& service) override { radio_->discoverServices(service); }
    void discoverCharacteristics(const QelUuid& service, const std::vector<QelUuid>& wanted) override {
      radio_->discoverCharacteristics(service, wanted);
    }
    void setNotify(const QelUuid& service, const QelUuid& characteristic, bool enabled) override {
      radio_->setNotify(service, characteristic, enabled);
    }
    void writeValue(const QelUuid& service, const QelUuid& characteristic, std::string_view value) override {
      radio_->writeValue(service, characteristic, value);
    }
    int64_t maximumWriteLength() const override { return radio_->maximumWriteLength(); }

   private:
    std::shared_ptr<QelFakeRemoteIdRadio> radio_;
  };

  std::vector<std::shared_ptr<QelFakeRemoteIdRadio>> made;
  std::function<std::unique_ptr<QelRemoteIdRadio>()> factory() {
    return [this] {
      made.push_back(std::make_shared<QelFakeRemoteIdRadio>());
      return std::make_unique<Handle>(made.back());
    };
  }
  QelFakeRemoteIdRadio& last() { return *made.back(); }
};
