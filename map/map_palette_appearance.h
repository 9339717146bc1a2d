#pragma once
// Light or dark: which set of colours the map and the shared tints use. Qt 6.4 reports no colour
// scheme of its own, so the appearance is read from the application palette (a dark window
// colour means a dark appearance) and read again whenever that palette changes.

#include <QtCore/QObject>
#include <QtGui/QPalette>

#include <optional>

#include "map/map_palette.h"

enum class QelAppearance { light, dark };

class QelMapPaletteAppearance : public QObject {
  Q_OBJECT

 public:
  // The appearance a palette stands for: dark when its window colour is darker than mid-grey,
  // light otherwise, nothing when it has no valid window colour (callers then take light).
  static std::optional<QelAppearance> match(const QPalette& palette);

  // Follows the application palette; needs a QGuiApplication, and is used on its thread.
  explicit QelMapPaletteAppearance(QObject* parent = nullptr);

  QelAppearance appearance() const { return current; }
  bool isDark() const { return current == QelAppearance::dark; }
  // The built-in map palette of the current appearance.
  const QelMapPalette& mapPalette() const;

 Q_SIGNALS:
  // The application palette changed and with it the appearance; not emitted for palette changes
  // that keep the appearance.
  void appearanceChanged(QelAppearance appearance);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void resolve();

  QelAppearance current = QelAppearance::light;
};
