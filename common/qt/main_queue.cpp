/*
 * Hands work to the application's event loop and tells whether the caller is on its thread.
 * Posting is queued even from the main thread, so work never runs inside the call.
 */
#include "common/qt/main_queue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>

bool qelPostToMain(std::function<void()> work) {
  // Empty work counts as done, even without an application.
  if (!work) return true;
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return false;
  return QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

bool qelIsMainThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application && QThread::currentThread() == application->thread();
}

const std::shared_ptr<QelMainQueue>& QelMainQueue::shared() {
  static const std::shared_ptr<QelMainQueue> instance = std::make_shared<QelMainQueue>();
  return instance;
}
