#pragma once
// The application's "SplashScreen" picture, drawn rather than shipped: a night sky over a curved
// horizon with radio rings around a receiver mast and a few amber targets. The launch view shows
// it scaled to fit on black; the welcome card shows it cropped to a rounded square.

#include <QtCore/QRectF>
#include <QtGui/QImage>

class QPainter;

class QelSplashPicture {
 public:
  QelSplashPicture() = delete;

  // The picture's own aspect (width / height); it is wider than tall.
  static constexpr double aspectRatio = 1.5;

  // Paints the picture into `target`, scaled to fit (whole picture visible) or to fill (cropped
  // to `target`), keeping its aspect ratio.
  enum class Scaling { fit, fill };
  static void paint(QPainter& painter, const QRectF& target, Scaling scaling);
  // The rectangle the picture covers in `target` for a scaling.
  static QRectF placed(const QRectF& target, Scaling scaling);
};
