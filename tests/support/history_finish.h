#pragma once
// Finishes a history facade and runs the main thread's events until it has answered: the tests'
// way to wait for what the application waits for before it quits.

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>

#include <memory>

#include "history/qt/history.h"

// Whether the history finished within `timeoutMs`; the bound only ends a test that would hang.
inline bool qelFinishHistory(QelHistory& history, int timeoutMs = 60000) {
  auto done = std::make_shared<bool>(false);
  history.finish([done] { *done = true; });
  QDeadlineTimer deadline(timeoutMs);
  while (!*done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return *done;
}
