#include "app/quit_key.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

QelQuitKey::QelQuitKey(QObject& application, std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
  application.installEventFilter(this);
}

bool QelQuitKey::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Q || key->modifiers() != Qt::ControlModifier || key->isAutoRepeat()) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  // A window with a menu bar has its Quit item take the key as a shortcut, before any press.
  QWidget* window = widget->window();
  if (window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) return false;
  if (quit_) quit_();
  return true;
}
