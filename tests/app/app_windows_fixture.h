#pragma once
// The application over a test world, for tests of its windows: a quit request only counts, the
// windows close at the end, and helpers wait for a loaded map window, for a window to become the
// active one (keys and window shortcuts reach only that one) and for the Add Receiver sheet.

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include <memory>

#include "app/app_root_view.h"
#include "app/application_delegate.h"
#include "app/main_window.h"
#include "app/sources_window/receiver_editor.h"
#include "app/sources_window/sources_view.h"
#include "app/vostrekandil_app.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/world_fixtures.h"
#include "ui/main_window/map_dock.h"
#include "ui/main_window/map_root_view.h"

class QelAppWindowsFixture : public ::testing::Test, public QelWidgetsTestApplication, public QelWorldFixture {
 protected:
  QelAppWindowsFixture() {
    makeWorld();
    QelApplicationDelegate::Environment quit;
    quit.terminateWorld = [this](std::function<void()>) { ++quitRequests; };
    delegate = std::make_unique<QelApplicationDelegate>(std::move(quit));
    app = std::make_unique<VostrekandilApp>(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                                            VostrekandilApp::Options{world.get(), delegate.get(), false, false});
  }
  ~QelAppWindowsFixture() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
  }

  // A main window whose map is up with its dock, faded in.
  QelMainWindow* openLoadedMainWindow() {
    QelMainWindow* window = app->openMainWindow();
    EXPECT_TRUE(qelProcessEventsUntil([&] {
      QelMapRootView* root = window->root()->mapRoot();
      return root && root->isVisible() && !root->graphicsEffect() && root->findChild<QelMapDock*>();
    }));
    return window;
  }
  static bool active(QWidget* window) {
    window->activateWindow();
    return qelProcessEventsUntil([window] { return QApplication::activeWindow() == window; });
  }
  // The sheet an add request opens once the Sources window is on screen.
  static QelReceiverEditor* sheetOn(QWidget* sources) {
    auto* view = sources->findChild<QelSourcesView*>();
    qelProcessEventsUntil([view] { return view->receiverEditor() && view->receiverEditor()->isVisible(); });
    return view->receiverEditor();
  }

  int quitRequests = 0;
  std::unique_ptr<QelApplicationDelegate> delegate;
  std::unique_ptr<VostrekandilApp> app;
};
