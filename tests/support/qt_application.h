#pragma once
// Test suites that need a Qt event loop share one QCoreApplication for the whole run.

#include <QtCore/QCoreApplication>

inline void qelEnsureTestApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "tolvane_tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);  // kept for the whole test run
}
