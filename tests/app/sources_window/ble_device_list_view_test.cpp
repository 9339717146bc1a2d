// The Bluetooth device list offscreen over an explorer fed by a fake radio: its two sections, the
// order and filtering of the rows, the folded other devices, the selection mark and the choice.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/sources_window/ble_device_list_view.h"
#include "feeds/bluetooth/decoders/bridge_protocol.h"
#include "model/bluetooth_peripheral.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/fake_remote_id_radio.h"
#include "ui/controls/row_button_style.h"

namespace ble_device_list_view_test {

using View = QelBleDeviceListView;

// Feeds made-up advertisements into a fake radio and reads the resulting list back from the
// widgets. A device goes from the radio through the explorer to the view, which is found again by
// object names: a section, a row named after the device's id, and labels inside the row. The
// view's two callbacks append to one event list, so the order of choosing and closing can be
// compared. Rows are replaced as the explorer changes, so pending deletions have to be settled
// before the widgets are read or clicked.
class BleDeviceListViewTest : public ::testing::Test, public QelWidgetsTestApplication {
 protected:
  // The explorer has already been built with the fake's factory, so last() is its radio. The radio
  // is reported as on before the scan is asked for.
  BleDeviceListViewTest() {
    radios.last().report(QelRemoteIdRadio::State::poweredOn);
    explorer.startScan();
  }
  // Leaving connectable out means the radio did not say. Such a device is still listed; only an
  // explicit false keeps it out.
  void hear(const std::string& address, const std::string& name, int64_t rssi, bool bridgeService = false,
            std::optional<bool> connectable = std::nullopt) {
    QelRemoteIdRadio::Device device;
    device.peripheralId = address;
    device.name = name;
    device.rssi = rssi;
    device.isConnectable = connectable;
    // Advertising this service makes a device a receiver whatever its name is.
    if (bridgeService) device.serviceUuids = {QelBridgeProtocol::serviceUuid()};
    radios.last().hear(device);
  }
  std::unique_ptr<View> makeView(std::optional<QelUuid> selected = std::nullopt) {
    // Both callbacks capture the fixture and the view is given the fixture's explorer by pointer,
    // so a view must not outlive the test.
    auto view = std::make_unique<View>(
        selected, [this](const View::Device& device) { events.push_back("select " + device.name); },
        [this] { events.push_back("dismiss"); }, &explorer);
    view->resize(420, 560);
    return view;
  }
  // The names of the device rows in a section ("receivers" or "others"), top to bottom.
  // Lets replaced rows go, as the event loop would.
  static void settle() {
    // Several passes leave room for deletions that are posted while an earlier one is being
    // carried out.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static std::vector<std::string> rowNames(View& view, const QString& section) {
    settle();
    std::vector<std::string> names;
    auto* group = view.findChild<QWidget*>(section);
    // A section that does not exist reads the same as one without rows, so an empty result does
    // not tell the two apart.
    if (!group) return names;
    // Names come in the order of the widget tree, not by position on screen. The "device:" prefix
    // keeps out other row buttons, such as the one that unfolds the rest.
    for (auto* row : group->findChildren<QelRowButton*>())
      if (row->objectName().startsWith(QStringLiteral("device:"))) names.push_back(row->accessibleName().toStdString());
    return names;
  }
  // Gives null once the other devices are unfolded, because the button goes away then.
  static QelRowButton* reveal(View& view) {
    settle();
    return view.findChild<QelRowButton*>(QStringLiteral("showOtherDevices"));
  }

  // Declared before the explorer, which is built from its factory; members are destroyed in
  // reverse, so the radios also outlast it.
  QelFakeRemoteIdRadios radios;
  QelBleExplorer explorer{radios.factory()};
  std::vector<std::string> events;
};

TEST_F(BleDeviceListViewTest, SignalLevelsFollowTheRssiBands) {
  // Both edges of the bands are listed: -55 still gives the full level and -56 drops to 0.75, -75
  // gives 0.5 and -76 gives 0.25. From -86 down the level is 0.05 rather than zero.
  for (const auto& [rssi, level] : std::vector<std::tuple<int64_t, double>>{
           {127, 1.0}, {-55, 1.0}, {-56, 0.75}, {-65, 0.75}, {-66, 0.5}, {-75, 0.5}, {-76, 0.25}, {-85, 0.25},
           {-86, 0.05}, {-127, 0.05}})
    EXPECT_EQ(View::signalLevel(rssi), level) << rssi;
}

TEST_F(BleDeviceListViewTest, ReceiversComeFirstStrongestFirstAndOthersStayFoldedUntilAskedFor) {
  hear("AA:00:00:00:00:01", "Porch Box", -80, /*bridgeService=*/true);  // any name with the service
  hear("AA:00:00:00:00:02", "TOLVANE-7", -60);                          // case is ignored
  hear("AA:00:00:00:00:03", "Unknown", -40);
  // The strongest signal of the six, yet it appears in neither section because it cannot be
  // connected to.
  hear("AA:00:00:00:00:04", "Tolvane Hidden", -30, false, /*connectable=*/false);
  hear("AA:00:00:00:00:05", "Speaker", -70, false, true);
  hear("AA:00:00:00:00:06", "Watch", -40);  // equal RSSI: in order of first discovery
  auto view = makeView();
  view->show();

  // -60 comes before -80, although the weaker one was heard first.
  EXPECT_EQ(rowNames(*view, "receivers"), (std::vector<std::string>{"TOLVANE-7", "Porch Box"}));
  EXPECT_EQ(rowNames(*view, "others"), std::vector<std::string>{});
  ASSERT_NE(reveal(*view), nullptr);
  // Three are counted: Unknown, Speaker and Watch.
  EXPECT_EQ(reveal(*view)->text(), QStringLiteral("Show Other Devices (3)"));  // the unconnectable one not counted
  EXPECT_TRUE(reveal(*view)->isEnabled());
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("looking")), nullptr);

  // Rows follow the explorer live: a stronger signal moves a row up.
  hear("AA:00:00:00:00:01", "Porch Box", -50, true);
  // The repeated address updates the existing row rather than adding one, and -50 now beats -60.
  EXPECT_EQ(rowNames(*view, "receivers"), (std::vector<std::string>{"Porch Box", "TOLVANE-7"}));

  reveal(*view)->click();
  EXPECT_TRUE(view->showsAllDevices());
  EXPECT_EQ(reveal(*view), nullptr);
  // Unknown and Watch tie at -40, so the one heard first leads; Speaker at -70 comes last.
  EXPECT_EQ(rowNames(*view, "others"), (std::vector<std::string>{"Unknown", "Watch", "Speaker"}));

  settle();
  // Row names carry the id derived from the address, not the address itself, so the test derives
  // it the same way.
  const auto* detail = view->findChild<QelRowButton*>(
                               QStringLiteral("device:") +
                               QString::fromStdString(qelPeripheralIdFromAddress("AA:00:00:00:00:05")->text()))
                           ->findChild<QLabel*>(QStringLiteral("detail"));
  EXPECT_EQ(detail->text(), QStringLiteral("-70 dBm \u00B7 AA:00:00:00:00:05"));

  view->grab().save(QStringLiteral("/tmp/bt_device_list.png"));
}

TEST_F(BleDeviceListViewTest, WithNoDevicesItLooksForReceiversAndTheButtonCannotBePressed) {
  hear("AA:00:00:00:00:01", "Tolvane Garden", -60);
  auto view = makeView();
  // One receiver is already listed, so the hint is absent; this makes its appearance below the
  // effect of the radio going off.
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("looking")), nullptr);
  radios.last().report(QelRemoteIdRadio::State::poweredOff);  // the explorer empties its list
  // Lets the garden row and whatever else was replaced go before the new content is looked up.
  settle();
  ASSERT_NE(view->findChild<QWidget*>(QStringLiteral("looking")), nullptr);
  const auto* looking = view->findChild<QWidget*>(QStringLiteral("looking"))->findChild<QLabel*>();
  EXPECT_EQ(looking->text(), QStringLiteral("Looking for Tolvane receivers\u2026"));
  EXPECT_EQ(looking->textFormat(), Qt::PlainText);
  EXPECT_EQ(reveal(*view)->text(), QStringLiteral("Show Other Devices (0)"));
  // At zero the button stays in view, but it has nothing to unfold.
  EXPECT_FALSE(reveal(*view)->isEnabled());
}

TEST_F(BleDeviceListViewTest, TheChosenDeviceIsMarkedAndChoosingReportsThenCloses) {
  hear("AA:00:00:00:00:01", "<b>Tolvane</b> One", -60);
  hear("AA:00:00:00:00:02", "Tolvane Two", -70);
  // The same mapping the rows use, so this id can serve both as the selection and in the row's
  // object name.
  const QelUuid second = *qelPeripheralIdFromAddress("AA:00:00:00:00:02");
  const auto marks = [](View& view) {
    std::vector<std::string> marked;
    for (auto* row : view.findChildren<QelRowButton*>())
      if (row->findChild<QWidget*>(QStringLiteral("checkmark"))) marked.push_back(row->accessibleName().toStdString());
    return marked;
  };
  // The temporary view lives until the end of the statement, long enough for marks() to search it.
  EXPECT_TRUE(marks(*makeView()).empty());
  EXPECT_TRUE(marks(*makeView(QelUuid::random())).empty());  // a device no longer heard
  auto view = makeView(second);
  EXPECT_EQ(marks(*view), std::vector<std::string>{"Tolvane Two"});

  // A name from the air is plain text.
  const auto name = view->findChild<QelRowButton*>(QStringLiteral("device:") +
                                                   QString::fromStdString(qelPeripheralIdFromAddress("AA:00:00:00:00:01")->text()))
                        ->findChild<QLabel*>(QStringLiteral("name"));
  // With plain text the tags in the first device's name show as characters instead of turning it
  // bold.
  EXPECT_EQ(name->textFormat(), Qt::PlainText);

  settle();
  view->findChild<QelRowButton*>(QStringLiteral("device:") + QString::fromStdString(second.text()))->click();
  // The whole list is compared, so dismissing before the choice is reported, or calling either one
  // twice, would fail.
  EXPECT_EQ(events, (std::vector<std::string>{"select Tolvane Two", "dismiss"}));
}

}  // namespace ble_device_list_view_test
