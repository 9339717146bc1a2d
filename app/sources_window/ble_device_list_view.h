#pragma once
// The picker in which the user chooses the receiver box whose Bluetooth bridge a receiver uses:
// the devices the Bluetooth explorer has heard, strongest signal first. Devices that look like
// receiver boxes (they offer the bridge's service, or their name says Tolvane) come first; every
// other device sits in a second section, folded behind a button until the user asks for it.
// Devices that say they cannot be connected are left out. Choosing a row reports the device and
// closes the picker. It follows the explorer live and starts or stops no scan of its own: the
// explorer scans from the world's set-up on.
//
// Main thread only.

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/uuid.h"
#include "feeds/bluetooth/ble_explorer.h"

class QelPageColumn;

class QelBleDeviceListView : public QWidget {
  Q_OBJECT

 public:
  using Device = QelBleExplorer::DiscoveredDevice;
  using OnSelect = std::function<void(const Device&)>;

  // `explorer` null: the shared one. `dismiss` closes the picker after a choice.
  QelBleDeviceListView(std::optional<QelUuid> selectedId, OnSelect onSelect, std::function<void()> dismiss,
                       QelBleExplorer* explorer = nullptr, QWidget* parent = nullptr);

  // The devices shown: the connectable ones (or those that do not say), strongest first, in
  // order of first discovery among equals.
  static std::vector<Device> visibleDevices(const std::vector<Device>& discovered);
  static bool isReceiver(const Device& device);
  // How much of the signal symbol is filled, 0.05 to 1.
  static double signalLevel(int64_t rssi);

  bool showsAllDevices() const { return showsAllDevices_; }
  void showAllDevices();

 private:
  void rebuild();
  QWidget* deviceRow(const Device& device);

  std::optional<QelUuid> selectedId_;
  OnSelect onSelect_;
  std::function<void()> dismiss_;
  QelBleExplorer* explorer_;
  bool showsAllDevices_ = false;
  QelPageColumn* column_;
};
