#pragma once
// A Bluetooth LE radio a test drives by hand in place of QtBluetooth: it reports the states and
// advertisements the test gives it and counts the scans asked of it. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <memory>
#include <vector>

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
    ++scanStops;
  }

  // The adapter changes state (a radio that leaves poweredOn stops scanning, as BlueZ does).
  void report(State state) {
    state_ = state;
    if (state != State::poweredOn) scanning_ = false;
    if (onState_) onState_(state);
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
      radio_->released = true;
    }
    void setHandlers(StateHandler onState, AdvertisementHandler onAdvertisement) override {
      radio_->setHandlers(std::move(onState), std::move(onAdvertisement));
    }
    State state() const override { return radio_->state(); }
    bool isScanning() const override { return radio_->isScanning(); }
    void startScan(uint16_t serviceUuid) override { radio_->startScan(serviceUuid); }
    void stopScan() override { radio_->stopScan(); }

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
