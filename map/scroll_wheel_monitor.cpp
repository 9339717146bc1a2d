/*
 * Watches one window and decides, wheel event by wheel event, whether the map takes it.
 * eventFilter() passes the event to handle(), which checks window, modal cover, rectangle and
 * overlay in turn and stops at the first that rules the map out. What remains goes through
 * eventAt() to the handler. Until setGeometry() gives a rectangle with an area, no point lies
 * inside and nothing is claimed.
 */
#include "map/scroll_wheel_monitor.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>

QelScrollWheelMonitor::QelScrollWheelMonitor(QObject* parent)
    : QObject(parent), sheetQuery(&QelScrollWheelMonitor::modalWindowCovers) {}

QelScrollWheelMonitor::~QelScrollWheelMonitor() { dismantle(); }

void QelScrollWheelMonitor::moveToWindow(QObject* window) {
  // `watched` is a QPointer, so a window destroyed in the meantime reads as null here and is
  // skipped.
  if (watched) watched->removeEventFilter(this);
  watched = window;
  if (watched) watched->installEventFilter(this);
}

bool QelScrollWheelMonitor::handle(const Input& input) {
  if (!watched || input.window != watched.data()) return false;
  if (sheetQuery && sheetQuery(watched.data())) return false;
  // Half-open bounds: the right and bottom edges belong to whatever lies beyond them.
  const QPointF location = input.position - geometry.topLeft();
  // With a left edge at 20 and a width of 100, x = 119.5 is inside and x = 120 is not.
  if (!(location.x() >= 0 && location.x() < geometry.width() && location.y() >= 0 &&
        location.y() < geometry.height()))
    return false;
  if (coverQuery && coverQuery(input.position)) return false;
  // Claimed even without a handler, so that nothing underneath scrolls instead of the map.
  if (onScroll) onScroll(eventAt(location, input.pixelDelta, input.angleDelta));
  return true;
}

bool QelScrollWheelMonitor::handle(const QObject* window, const QWheelEvent& event) {
  return handle(Input{window, event.position(), event.pixelDelta(), event.angleDelta()});
}

QelScrollWheelMonitor::Event QelScrollWheelMonitor::eventAt(QPointF location, QPoint pixelDelta,
                                                            QPoint angleDelta) {
  if (!pixelDelta.isNull()) return Event{location, QSizeF(pixelDelta.x(), pixelDelta.y()), true};
  // Dividing by a double keeps part steps: an angle delta of 60 gives 0.5.
  return Event{location, QSizeF(angleDelta.x() / 120.0, angleDelta.y() / 120.0), false};
}

bool QelScrollWheelMonitor::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::Wheel && object == watched.data() &&
      handle(object, *static_cast<QWheelEvent*>(event)))
    return true;
  return QObject::eventFilter(object, event);
}

bool QelScrollWheelMonitor::modalWindowCovers(const QObject* window) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QWindow* modal = QGuiApplication::modalWindow();
  if (!modal || modal == window) return false;
  if (modal->modality() == Qt::ApplicationModal) return true;
  // A window-modal dialog blocks its transient ancestors, so a dialog opened from another dialog
  // still covers the window at the chain's end.
  for (const QWindow* parent = modal->transientParent(); parent; parent = parent->transientParent())
    if (parent == window) return true;
  return false;
}
