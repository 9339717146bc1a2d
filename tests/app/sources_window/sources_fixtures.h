#pragma once
// The Sources window in tests: a live world over a temporary folder (set up, with hand-driven
// byte sources), administration clients, a network browser and Bluetooth bridges that a test
// drives by hand, the application's clipboard, and helpers to find the window's controls by name.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sources_window/sources_context.h"
#include "app/sources_window/sources_navigator.h"
#include "feeds/bluetooth/ble_explorer.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/fake_receiver_admin.h"
#include "tests/support/fake_remote_id_radio.h"
#include "tests/support/world_fixtures.h"

class QelFakeReceiverBrowser final : public QelReceiverBrowser {
 public:
  using QelReceiverBrowser::setReceivers;
  using QelReceiverBrowser::setUnavailable;
  int begins = 0;
  int ends = 0;

 protected:
  void beginBrowse() override { ++begins; }
  void endBrowse() override { ++ends; }
};

class QelFakeReceiverBridges final : public QelReceiverBridges {
 public:
  using QelReceiverBridges::setDevices;
  std::optional<QelUuid> connectedPeripheral() const override { return connected; }
  void writeCommand(const std::string& command, std::function<void(bool)> done) override {
    written.push_back(command);
    if (done) done(true);
  }
  std::optional<QelUuid> connected;
  std::vector<std::string> written;
};

class QelSourcesWindowFixture : public QelWidgetsTestApplication, public QelWorldFixture {
 public:
  QelSourcesWindowFixture() {
    makeWorld();
    setUp();
    settle();
  }
  ~QelSourcesWindowFixture() {
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    flush();
  }

  QelSourcesContext context() {
    QelSourcesContext context;
    context.world = world.get();
    context.history = history.get();
    context.clock = clock;
    context.delays = &world->delays();
    context.admins = &admins;
    context.bridges = &bridges;
    context.explorer = &explorer;
    context.browsers = [this] {
      auto browser = std::make_unique<QelFakeReceiverBrowser>();
      browsers.push_back(browser.get());
      return browser;
    };
    context.clipboard = QGuiApplication::clipboard();
    context.internetEditor.settings = settings.get();
    return context;
  }

  // Deletes what was dropped (old form rows, closed sheets) so that look-ups find the current ones.
  static void flush() {
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Lets pending layout requests run, as the event loop would before a frame is drawn.
  static void settleLayout() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    flush();
  }
  template <class T>
  static T* find(QObject* root, const QString& name) {
    flush();
    return root->findChild<T*>(name);
  }

  // The stored configured sources' types, as written in the settings.
  std::vector<std::string> storedTypes() const {
    std::vector<std::string> types;
    const auto text = settings->utf8String(QStringLiteral("networkConfigs"));
    if (!text) return types;
    const auto json = QelJsonValue::parse(*text);
    if (!json) return types;
    for (const auto& element : json->elements())
      if (const QelJsonValue* type = element.find("type")) types.emplace_back(type->text());
    return types;
  }
  const QelNetworkConfig* configNamed(const std::string& name) {
    configs = world->networkConfigs();
    for (const auto& config : configs)
      if (config.name == name) return &config;
    return nullptr;
  }

  std::map<std::string, QelFakeReceiverAdmin*> made;
  QelReceiverAdmins admins{[this](const std::string& key, const QelReceiver&) {
    auto admin = std::make_unique<QelFakeReceiverAdmin>(world->delays());
    made[key] = admin.get();
    return admin;
  }};
  QelFakeReceiverBridges bridges;
  // The Bluetooth device list's devices: a scan through a fake radio that is on.
  QelFakeRemoteIdRadios radios;
  QelBleExplorer explorer{radios.factory()};
  QelFakeRemoteIdRadio& bluetooth() {
    if (!radios.last().deviceScanning) {
      radios.last().report(QelRemoteIdRadio::State::poweredOn);
      explorer.startScan();
    }
    return radios.last();
  }
  std::vector<QelFakeReceiverBrowser*> browsers;
  QelSourcesNavigator navigator;
  std::vector<QelNetworkConfig> configs;
};
