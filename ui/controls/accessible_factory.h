#pragma once
// Gives every object of a widget type an accessible interface of our own, for widgets that draw
// what assistive technology must read (their state as a value, cells they paint themselves).
// Main thread.

#include <QtGui/QAccessible>

#include <mutex>

// From now on objects of type `Widget` answer with `new Interface(widget)`. Installs the factory
// once per pair of types, however often it is called.
template <typename Widget, typename Interface>
void qelInstallAccessibleInterface() {
  static std::once_flag once;
  std::call_once(once, [] {
    QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
      auto* widget = dynamic_cast<Widget*>(object);
      return widget ? new Interface(widget) : nullptr;
    });
  });
}
