#pragma once
// Test suites that paint, measure fonts or build pixmaps share one QGuiApplication for the whole run.
// CTest sets QT_QPA_PLATFORM=offscreen; a binary started by hand gets it here when it is unset.

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>

#include <cstdlib>

inline void qelEnsureGuiTestApplication() {
  if (QCoreApplication::instance()) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "tolvane_gui_tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // kept for the whole test run
}
