#include "common/qt/desktop/reduced_motion.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtDBus/QDBusConnection>
#include <QtWidgets/QApplication>

#include "common/qt/desktop/desktop_motion_portal.h"

QelReducedMotion& QelReducedMotion::shared() {
  static QPointer<QelReducedMotion> instance;
  if (!instance) {
    instance = new QelReducedMotion(QCoreApplication::instance());
    new QelDesktopMotionPortal(QDBusConnection::sessionBus(), *instance, instance);
  }
  return *instance;
}

QelReducedMotion::QelReducedMotion(QObject* parent) : QObject(parent), on_(read()) {
  // Theme changes go to the windows; a filter on the application sees them all.
  if (auto* application = QCoreApplication::instance()) application->installEventFilter(this);
}

QelReducedMotion::~QelReducedMotion() {
  if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool QelReducedMotion::read() { return !QApplication::isEffectEnabled(Qt::UI_General); }

void QelReducedMotion::refresh() {
  const bool on = read();
  if (on == on_) return;
  on_ = on;
  Q_EMIT changed(on);
}

bool QelReducedMotion::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ThemeChange) refresh();
  return QObject::eventFilter(watched, event);
}
