#pragma once
// Turns a mouse wheel at a point of a widget as the window system does: the event comes to the
// widget's window (spontaneous, to the QWindow), Qt finds the widget under the pointer, and a wheel
// that nothing there takes goes on to that widget's parents. `notches` above 0 turn it away from
// the user (zoom in, scroll up), below 0 towards the user.

#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

inline void qelTurnWheel(QWidget& over, QPointF at, int notches = 1) {
  QWidget* top = over.window();
  const QPointF inWindow = over.mapTo(top, at);
  QWheelEvent event(inWindow, top->mapToGlobal(inWindow), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // sendEvent() would clear the flag that lets an event nothing takes go on to the parents.
  QSpontaneKeyEvent::setSpontaneous(&event);
  qApp->notify(top->windowHandle(), &event);
}
