#pragma once
// The small capsule over the map that shows how long a 1-2-5 distance is at the map's current
// scale: a bar with end ticks and a label in feet or statute miles ("164 ft", "0.62 mi").
// Distances are worked out in metres; only the label converts them. The owner recomputes it
// whenever the camera changes and paints it with QPainter.

#include <QtCore/QLocale>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include "common/mercator_projection.h"
#include "map/map_camera.h"

class QPainter;

class QelMapScaleBar {
 public:
  struct Measure {
    double metersPerPoint = 0;  // ground metres per screen point at the view's centre
    double meters = 0;          // the 1-2-5 distance the bar stands for
    double barWidth = 0;        // in points, never above the maximum width
    QString label;
  };

  struct Style {
    QFont font;               // the caption style, semibold
    QColor foreground;        // bar and label ink; the bar takes it at 0.85 opacity
    QColor surface;           // the capsule behind it
  };

  // Layout, in points.
  static constexpr double horizontalPadding = 12;
  static constexpr double height = 28;
  static constexpr double spacing = 8;
  static constexpr double barHeight = 2;
  static constexpr double tickWidth = 2;
  static constexpr double tickHeight = 8;

  QelMapScaleBar(QelMapCamera camera, QelMercatorProjection projection, double maxBarWidth)
      : camera(camera), projection(projection), maxBarWidth(maxBarWidth) {}

  QelMapCamera camera;
  QelMercatorProjection projection;
  double maxBarWidth;

  Measure measure(const QLocale& locale = QLocale()) const;

  // The largest 1, 2 or 5 times a power of ten that is not above `target` metres; 0 for a target
  // that is not positive.
  static double stepDistance(double target);
  // Below a quarter mile in whole feet, otherwise in miles (two decimals under ten miles).
  static QString label(double meters, const QLocale& locale = QLocale());

  // For assistive technology: the element's name; its value is the label.
  static QString accessibleName() { return QStringLiteral("Scale"); }

  // The capsule's size for a measure drawn with `font`.
  static QSizeF size(const Measure& measure, const QFont& font);
  // Paints the capsule with its top-left corner at `origin`.
  static void paint(QPainter& painter, QPointF origin, const Measure& measure, const Style& style);
};
