#pragma once
// One QApplication for the browser tests, made with what Qt WebEngine needs in a headless test run
// as root: no sandbox, no GPU, shared OpenGL contexts, all set before the application exists.

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>

#include <cstdlib>

inline void qelEnsureBrowserTestApplication() {
  if (QCoreApplication::instance()) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  static int argc = 1;
  static char name[] = "ui_browser_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // kept for the whole test run
}
