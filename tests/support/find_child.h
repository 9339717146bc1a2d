#pragma once
// A view's part found as a person's tools find it: by its object name, among the view's
// descendants (the first that findChildren gives). A part that is missing fails the test where it
// was asked for (an exception, which the test reports with the name) rather than crashing it on a
// null pointer.
// Any QObject type will do, also one without a meta-object of its own.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <stdexcept>
#include <string>

// Null when there is none: for the tests that a part is absent.
template <class T>
T* qelChildOrNull(const QObject& parent, const char* name) {
  for (QObject* candidate : parent.findChildren<QObject*>(QString::fromUtf8(name)))
    if (T* child = dynamic_cast<T*>(candidate)) return child;
  return nullptr;
}

template <class T>
T* qelChildOrNull(const QObject* parent, const char* name) {
  return parent ? qelChildOrNull<T>(*parent, name) : nullptr;
}

template <class T>
T* qelChild(const QObject& parent, const char* name) {
  if (T* child = qelChildOrNull<T>(parent, name)) return child;
  throw std::runtime_error("nothing named \"" + std::string(name) + "\" of the type asked for in " +
                           parent.metaObject()->className() + " \"" + parent.objectName().toStdString() +
                           "\"");
}

template <class T>
T* qelChild(const QObject* parent, const char* name) {
  if (!parent) throw std::runtime_error("no parent to look for \"" + std::string(name) + "\" in");
  return qelChild<T>(*parent, name);
}

// Through a smart pointer to the view.
template <class T, class Pointer>
  requires requires(const Pointer& pointer) { pointer.get(); }
T* qelChild(const Pointer& parent, const char* name) {
  return qelChild<T>(parent.get(), name);
}

template <class T, class Pointer>
  requires requires(const Pointer& pointer) { pointer.get(); }
T* qelChildOrNull(const Pointer& parent, const char* name) {
  return qelChildOrNull<T>(parent.get(), name);
}
