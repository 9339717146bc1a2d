#pragma once
// What the Sources window, its pages and its sheets share: the world and the history they show and
// change, the clock and delay queue their passing notes and timers run on, the receiver boxes'
// administration clients, the network browser and Bluetooth bridges, the clipboard and the
// services the internet source editor reads. The application's context uses the world's own
// clock and delay queue, so tests that drive the world's clock drive the window's timers too.

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <string>

#include "app/sources_window/internet_source_editor.h"
#include "app/sources_window/sources_navigator.h"
#include "common/clock.h"
#include "receiver/receiver_admins.h"
#include "receiver/receiver_bridges.h"
#include "receiver/receiver_browser.h"
#include "world/world_receivers.h"

class QClipboard;
class QWidget;
class QelBleExplorer;
class QelDelayQueue;
class QelHistory;
class QelWorld;

struct QelSourcesContext {
  QelWorld* world = nullptr;
  QelHistory* history = nullptr;
  std::shared_ptr<QelClock> clock;
  QelDelayQueue* delays = nullptr;
  QelReceiverAdmins* admins = nullptr;
  QelReceiverBridges* bridges = nullptr;
  QelBleExplorer* explorer = nullptr;  // the devices of the Bluetooth device list; null: the shared one
  QelReceiverBrowser::Factory browsers;
  QClipboard* clipboard = nullptr;
  // The receiver's install command the Dongles section offers (the application's information
  // file gives it); empty: none.
  std::string receiverInstallCommand;
  QelInternetSourceEditor::Environment internetEditor;
  // Pushes a page onto the Sources window's stack; the window sets it for its pages.
  std::function<void(const QelSourceRoute& route)> navigate;
  // The dongle list of a receiver's page, for a box with an administration client, given the
  // page's context; null: none. A page keeps the list it got while the receiver's client stays.
  std::function<QWidget*(const QelReceiver& receiver, QelReceiverAdmin& admin, const QelSourcesContext& context)>
      donglesSection;

  // The application's: the world's history, clock and delay queue, the shared registry, bridges
  // and settings, the standard network browser and the application's clipboard.
  static QelSourcesContext standard(QelWorld& world);
};
