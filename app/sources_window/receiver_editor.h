#pragma once
// The sheet in which the user adds a receiver box or changes one: how it is reached (by host on
// the network, or through its Bluetooth bridge; chosen only while adding), its name, which of its
// ten feeds are read and on which ports, and whether what it hears is recorded in History. It
// edits a QelReceiverDraft and hands the whole draft to `onSave` when the user confirms (the name
// completed first); it writes no configured source itself and opens no connection to a box.
//
// While adding, and only then, it browses the network for receiver boxes that announce
// themselves, from the moment it is shown until it goes; choosing one fills host, name, ports and
// administration port. The Bluetooth bridge is chosen from a device list inside the sheet, over
// the devices the Bluetooth explorer hears.
//
// Add or Save is enabled while the draft can be saved, every switched-on feed's port is a TCP
// port (1 to 65535) and every port field on show holds a port (a whole number without the
// locale's digit grouping); a port outside that range is named in a warning under the form, a
// text that is no port at its field.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/sources_window/form_sheet.h"
#include "receiver/receiver_bridges.h"
#include "receiver/receiver_browser.h"
#include "world/world_receivers.h"

class QVBoxLayout;
class QelBleDeviceListView;
class QelBleExplorer;
class QStackedWidget;

class QelReceiverEditor : public QelFormSheet {
  Q_OBJECT

 public:
  using OnSave = std::function<void(const QelReceiverDraft&)>;

  struct Environment {
    QelReceiverBridges* bridges = nullptr;      // null: the shared bridges
    QelReceiverBrowser::Factory browsers;       // null: the standard browser
    QelBleExplorer* explorer = nullptr;         // null: the shared Bluetooth explorer
  };

  // No receiver (or the placeholder): a new one.
  QelReceiverEditor(std::optional<QelReceiver> receiver, OnSave onSave, Environment environment,
                    QWidget* parent = nullptr);
  ~QelReceiverEditor() override;

  bool isAdding() const { return !receiver_; }
  const QelReceiverDraft& draft() const { return draft_; }
  QelReceiverBrowser& browser() const { return *browser_; }
  bool showsPorts() const { return showsPorts_; }

  // The draft's entry of a feed, or the feed's default when it has none; writing stores it whole.
  QelReceiverDraft::Entry feedEntry(QelFeed feed) const;
  void setFeedEntry(QelFeed feed, QelReceiverDraft::Entry entry);
  // "Standard", "1 changed", "2 changed": switched-on feeds off their standard port.
  static QString portsSummary(const QelReceiverDraft& draft);

  void setBluetooth(bool isBluetooth);
  void setShowsPorts(bool shows);
  // A device chosen in the device list.
  void chooseDevice(const QelReceiverBridges::Device& device);
  // A receiver found on the network.
  void fill(const QelReceiverBrowser::Receiver& found);
  // Everything that keeps Add or Save disabled, in words (the ports out of range, the port fields
  // whose text is no port).
  std::vector<std::string> problems() const;
  // The problems said at the bottom of the form: those that no field on show says itself.
  std::vector<std::string> unshownProblems() const;
  bool canSave() const;
  void save() override;

  // The device list inside the sheet.
  void showDeviceList();
  void closeDeviceList();
  bool isShowingDeviceList() const;

  QWidget* deviceList() const { return deviceList_; }
  // The picker while the device list is (or was last) shown.
  QelBleDeviceListView* deviceListView() const { return deviceListView_; }

  static constexpr const char* kHostPrompt = "receiver.local or 192.168.1.20";

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  std::string shape() const override;
  void addSections(QVBoxLayout& column) override;
  bool canConfirm() const override;
  std::vector<std::string> shownProblems() const override;

 private:

  QWidget* receiverSection();
  QWidget* networkSection();
  QWidget* feedsSection();
  QWidget* portsSection();
  QWidget* historySection();
  // Said at a port field whose text is no port.
  QString untakenPortText(QelFeed feed) const;

  std::optional<QelReceiver> receiver_;
  OnSave onSave_;
  QelReceiverBridges* bridges_;
  std::unique_ptr<QelReceiverBrowser> browser_;
  QelReceiverDraft draft_;
  bool showsPorts_ = false;
  // The feeds whose port field on show holds a text that is no port.
  std::set<QelFeed> untakenPorts_;
  bool saved_ = false;
  QStackedWidget* stack_;
  QelBleExplorer* explorer_;  // null: the shared one, made when the device list first shows
  QWidget* deviceList_;
  QVBoxLayout* deviceListColumn_ = nullptr;
  QelBleDeviceListView* deviceListView_ = nullptr;
};
