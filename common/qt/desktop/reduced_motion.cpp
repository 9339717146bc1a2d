/*
 * Keeps the one motion answer and creates, with the shared reader, the portal watch that feeds it.
 */
#include "common/qt/desktop/reduced_motion.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtDBus/QDBusConnection>

#include "common/qt/desktop/desktop_motion_portal.h"

QelReducedMotion& QelReducedMotion::shared() {
  // The QPointer becomes null when the application deletes its child, so a dangling reader is
  // never returned.
  static QPointer<QelReducedMotion> instance;
  if (!instance) {
    instance = new QelReducedMotion(QCoreApplication::instance());
    new QelDesktopMotionPortal(QDBusConnection::sessionBus(), *instance, instance);
  }
  return *instance;
}

QelReducedMotion::QelReducedMotion(QObject* parent) : QObject(parent) {}

QelReducedMotion::~QelReducedMotion() = default;

void QelReducedMotion::setDesktopAnimates(bool animates) {
  // The two flags are opposites, so equal values mean a change: animates false with on_ false sets
  // on_ to true and notifies.
  if (animates != on_) return;
  on_ = !animates;
  Q_EMIT changed(on_);
}
