#include "world/source_names.h"

#include <QtCore/QCoreApplication>

std::string qelApplicationVersion(const QVariant& shortVersion) {
  if (shortVersion.typeId() == QMetaType::QString) return shortVersion.toString().toStdString();
  return "1.0";
}

std::string qelApplicationVersion() {
  const QString version = QCoreApplication::applicationVersion();
  // An application that set no version has none, like a bundle without the key.
  if (version.isEmpty()) return qelApplicationVersion(QVariant());
  return qelApplicationVersion(QVariant(version));
}
