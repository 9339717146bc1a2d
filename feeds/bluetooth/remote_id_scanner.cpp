/*
 * Keeps the radio scanning while the owner wants it and turns matching advertisements into frames.
 * A repeated start() and the radio's state callback both lead to applyRadioState(), which reads
 * the radio's state afresh and starts a scan or publishes the matching state. wantsScan_ gates
 * that path and the advertisements, so a callback after stop() neither scans nor yields a frame.
 */
#include "feeds/bluetooth/remote_id_scanner.h"

#include <utility>

QelRemoteIdScanner::QelRemoteIdScanner(std::string deviceName, FrameHandler onFrame,
                                       StateHandler onState, RadioFactory makeRadio,
                                       std::shared_ptr<QelClock> clock)
    : deviceName_(std::move(deviceName)),
      onFrame_(std::move(onFrame)),
      onState_(std::move(onState)),
      makeRadio_(std::move(makeRadio)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()) {}

QelRemoteIdScanner::~QelRemoteIdScanner() = default;

void QelRemoteIdScanner::start() {
  // Set before setHandlers(), because the radio may report its first state at once and
  // applyRadioState() would then take the scan as unwanted.
  wantsScan_ = true;
  if (radio_) {
    applyRadioState();
    return;
  }
  // A missing factory or a null radio leaves radio_ empty, so the next start() asks the factory
  // again.
  radio_ = makeRadio_ ? makeRadio_() : nullptr;
  if (!radio_) {
    setState(State::unsupported);
    return;
  }
  radio_->setHandlers([this](QelRemoteIdRadio::State) { applyRadioState(); },
                      [this](const QelRemoteIdRadio::Advertisement& advertisement) {
                        handleAdvertisement(advertisement);
                      });
}

void QelRemoteIdScanner::stop() {
  wantsScan_ = false;
  if (radio_ && radio_->state() == QelRemoteIdRadio::State::poweredOn && radio_->isScanning())
    radio_->stopScan();
  setState(State::stopped);
}

void QelRemoteIdScanner::applyRadioState() {
  if (!wantsScan_) {
    setState(State::stopped);
    return;
  }
  using Radio = QelRemoteIdRadio::State;
  switch (radio_->state()) {
    case Radio::poweredOn:
      // A repeated powered-on report leaves a running scan alone.
      if (!radio_->isScanning()) radio_->startScan(kServiceUuid);
      setState(State::scanning);
      return;
    case Radio::poweredOff:
      setState(State::poweredOff);
      return;
    case Radio::unauthorized:
      setState(State::unauthorized);
      return;
    case Radio::unsupported:
      setState(State::unsupported);
      return;
    case Radio::unknown:
    case Radio::resetting:
      break;
  }
  setState(State::waiting);
}

void QelRemoteIdScanner::setState(State state) {
  if (state == state_) return;
  state_ = state;
  if (onState_) onState_(state);
}

void QelRemoteIdScanner::handleAdvertisement(const QelRemoteIdRadio::Advertisement& advertisement) {
  if (!wantsScan_) return;
  if (auto frame = frameOf(advertisement, deviceName_, clock_->now()); frame && onFrame_)
    onFrame_(std::move(*frame));
}

std::optional<QelRemoteIdFrame> QelRemoteIdScanner::frameOf(
    const QelRemoteIdRadio::Advertisement& advertisement, const std::string& deviceName,
    QelDate received) {
  const std::vector<uint8_t>* data = nullptr;
  for (const auto& [uuid, bytes] : advertisement.serviceData)
    if (uuid == kServiceUuid) {
      data = &bytes;
      break;
    }
  // The size is checked before the first byte is read, so empty data is safe to test. With 25-byte
  // messages the minimum is 27: 26 bytes are dropped, while 0D 07 and 25 more give counter 7 and a
  // 25-byte payload.
  if (data == nullptr || data->size() < kMinServiceData || (*data)[0] != kApplicationCode)
    return std::nullopt;
  QelRemoteIdFrame frame;
  frame.payload.assign(data->begin() + 2, data->end());
  frame.transport = QelRemoteIdFrame::isMessagePack(frame.payload) ? QelDrone::Transport::bt5
                                                                   : QelDrone::Transport::bt4;
  frame.address = advertisement.peripheralId;
  // A reading of 127 leaves the frame's RSSI unset, as a missing one does.
  if (advertisement.rssi && *advertisement.rssi != kNoRssi) frame.rssi = advertisement.rssi;
  frame.counter = (*data)[1];
  frame.received = received;
  frame.heardBy = deviceName;
  frame.isThisDevice = true;
  return frame;
}
