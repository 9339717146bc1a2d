/*
 * Keeps the current appearance in step with the application palette: the constructor resolves it
 * once, then an event filter on the application object resolves it again after palette changes.
 */
#include "map/map_palette_appearance.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>

std::optional<QelAppearance> QelMapPaletteAppearance::match(const QPalette& palette) {
  const QColor window = palette.color(QPalette::Active, QPalette::Window);
  if (!window.isValid()) return std::nullopt;
  // Lightness runs from 0 to 255, so 127 is dark and 128 is light.
  return window.lightness() < 128 ? QelAppearance::dark : QelAppearance::light;
}

QelMapPaletteAppearance::QelMapPaletteAppearance(QObject* parent) : QObject(parent) {
  resolve();
  // The application object receives ApplicationPaletteChange after every palette change, the
  // desktop's theme switch included.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

const QelMapPalette& QelMapPaletteAppearance::mapPalette() const {
  return isDark() ? QelMapPalette::dark() : QelMapPalette::light();
}

bool QelMapPaletteAppearance::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application object also sees events bound for other objects, hence the test on
  // the receiver.
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
    resolve();
  return QObject::eventFilter(watched, event);
}

void QelMapPaletteAppearance::resolve() {
  const QelAppearance resolved =
      qobject_cast<QGuiApplication*>(QCoreApplication::instance())
          ? match(QGuiApplication::palette()).value_or(QelAppearance::light)
          : QelAppearance::light;
  if (resolved == current) return;
  // Stored before the signal so that slots calling isDark() or mapPalette() see the new value.
  current = resolved;
  Q_EMIT appearanceChanged(current);
}
