/*
 * Runs the quit sequence as a chain of callbacks: applicationShouldTerminate() shuts the world
 * down, finish() then finishes the history, and the event loop exits last. terminationStarted_
 * lets only the first request through, and finishing_ keeps a repeated world callback from
 * finishing the history twice.
 */
#include "app/application_delegate.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>

#include <exception>

#include "history/qt/history.h"
#include "history/qt/termination_signals.h"
#include "world/world.h"

namespace application_delegate_detail {
Q_LOGGING_CATEGORY(logCategory, "Tolvane.application", QtWarningMsg)
}  // namespace application_delegate_detail

QelApplicationDelegate::QelApplicationDelegate(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
  // Each default fills only an empty member, so a caller can replace one step and keep the others.
  // The shared objects are not touched until the step runs.
  if (!environment_.terminateWorld)
    environment_.terminateWorld = [](std::function<void()> done) { QelWorld::shared().terminate(std::move(done)); };
  if (!environment_.finishHistory)
    environment_.finishHistory = [](std::function<void()> done) { QelHistory::shared().finish(std::move(done)); };
  if (!environment_.exit) environment_.exit = [](int code) { QCoreApplication::exit(code); };
}

QelApplicationDelegate::~QelApplicationDelegate() = default;

void QelApplicationDelegate::install(QGuiApplication& application, bool withSignals) {
  application.installEventFilter(this);
  // The last window closing asks to quit like the Quit command; Qt's own automatic quit would
  // not wait for the history.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  connect(&application, &QGuiApplication::lastWindowClosed, this, [this] { applicationShouldTerminate(); });
  if (withSignals) {
    try {
      signals_ = std::make_unique<QelTerminationSignals>();
      connect(signals_.get(), &QelTerminationSignals::terminationRequested, this,
              [this](int) { applicationShouldTerminate(); });
    } catch (const std::exception& error) {
      // Not fatal: the quit event and the last window closing still start the sequence.
      qCWarning(application_delegate_detail::logCategory, "Termination signals unavailable: %s", error.what());
    }
  }
}

bool QelApplicationDelegate::eventFilter(QObject* watched, QEvent* event) {
  // QApplication::quit() and the session's logout arrive as a quit event to the application; the
  // sequence exits the loop itself once the history has finished.
  if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
    applicationShouldTerminate();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

QelApplicationDelegate::TerminateReply QelApplicationDelegate::applicationShouldTerminate() {
  if (terminationStarted_) return TerminateReply::terminateLater;
  // Set before the signal and the call, so a request made from inside either one starts nothing.
  terminationStarted_ = true;
  Q_EMIT terminationStarted();
  environment_.terminateWorld([this] { finish(); });
  return TerminateReply::terminateLater;
}

void QelApplicationDelegate::finish() {
  if (terminated_ || finishing_) return;
  finishing_ = true;
  // The history may call back after the delegate is gone; the guarded pointer then makes the
  // callback do nothing, exit included.
  environment_.finishHistory([self = QPointer(this)] {
    if (!self) return;
    self->terminated_ = true;
    Q_EMIT self->terminationFinished();
    self->environment_.exit(0);
  });
}
