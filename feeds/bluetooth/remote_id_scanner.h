#pragma once
// Hears drones' Remote ID broadcasts with this computer's own Bluetooth: follows the radio's
// state, scans for the Remote ID service (16-bit UUID FFFA) while the owner wants it, and makes
// one frame of each advertisement whose service data carries the Remote ID application code 0x0D,
// a message counter and at least one 25-byte message (a message pack is Bluetooth 5 long-range
// advertising, anything else Bluetooth 4 legacy advertising). Other advertisements are dropped
// silently.
//
// The radio is made by the first start() and kept until the scanner goes; a radio that is off, not
// allowed or missing is reported as such, and scanning starts by itself when it comes on while
// still wanted. onState is called for every change of state only.
//
// Main thread only, like the radio.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/clock.h"
#include "feeds/bluetooth/decoders/remote_id_frame.h"
#include "feeds/bluetooth/remote_id_radio.h"

class QelRemoteIdScanner {
 public:
  enum class State { stopped, waiting, scanning, poweredOff, unauthorized, unsupported };

  using FrameHandler = std::function<void(QelRemoteIdFrame)>;
  using StateHandler = std::function<void(State)>;
  using RadioFactory = std::function<std::unique_ptr<QelRemoteIdRadio>()>;

  static constexpr uint16_t kServiceUuid = 0xFFFA;
  static constexpr uint8_t kApplicationCode = 0x0D;
  // Application code, counter and one message.
  static constexpr size_t kMinServiceData = 2 + QelRemoteIdMessage::kSize;
  // The RSSI a platform reports when it could not measure one.
  static constexpr int64_t kNoRssi = 127;

  QelRemoteIdScanner(std::string deviceName, FrameHandler onFrame, StateHandler onState,
                     RadioFactory makeRadio,
                     std::shared_ptr<QelClock> clock = QelSystemClock::shared());
  ~QelRemoteIdScanner();

  QelRemoteIdScanner(const QelRemoteIdScanner&) = delete;
  QelRemoteIdScanner& operator=(const QelRemoteIdScanner&) = delete;

  void start();
  void stop();
  State state() const { return state_; }

  // The frame of an advertisement heard by `deviceName` at `received`; nothing for one that is not
  // a Remote ID broadcast.
  static std::optional<QelRemoteIdFrame> frameOf(const QelRemoteIdRadio::Advertisement& advertisement,
                                                 const std::string& deviceName, QelDate received);

 private:
  void applyRadioState();
  void handleAdvertisement(const QelRemoteIdRadio::Advertisement& advertisement);
  void setState(State state);

  const std::string deviceName_;
  const FrameHandler onFrame_;
  const StateHandler onState_;
  const RadioFactory makeRadio_;
  const std::shared_ptr<QelClock> clock_;
  std::unique_ptr<QelRemoteIdRadio> radio_;
  bool wantsScan_ = false;
  State state_ = State::stopped;
};
