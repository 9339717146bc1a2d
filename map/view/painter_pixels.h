#pragma once
// What the tracks canvas may do with a painter's pixels itself, past QPainter: stamp images in
// device pixels when the painter maps its points to them by a plain scale and shift, let other
// threads write the painter's image between its own calls when it draws straight into one, and
// blend a stamp into that image itself where the painter would copy it through untransformed.

#include <QtCore/QPointF>
#include <QtGui/QTransform>

#include <cstdint>
#include <optional>
#include <vector>

class QImage;
class QPainter;

class QelPainterPixels {
 public:
  QelPainterPixels() = delete;

  // The painter's map from its points to device pixels, when it is a shift and one positive scale
  // for both axes (as on the canvas caches): then images drawn in device pixels land exactly.
  static std::optional<QTransform> plainToDevice(const QPainter& painter);

  // The image the painter draws straight into, when other threads may write its pixels for it
  // between the painter's own calls: premultiplied ARGB, not shared with another image (so the
  // painter holds its very pixels), with no clip and plain source-over drawing. Else null.
  static QImage* directImage(QPainter& painter);

  // The columns of a row of an image outside which it is wholly transparent: begin == end for an
  // empty row.
  struct RowSpan {
    int begin = 0, end = 0;
  };
  static std::vector<RowSpan> rowSpans(const QImage& image);

  // Draws `source` (premultiplied ARGB) with its top-left corner at `point`, in the painter's
  // points, with the pixels painter.drawImage(point, source) gives at full opacity, and true;
  // false, drawing nothing, where the painter would not copy it through untransformed at whole
  // pixels onto a directImage (a scale or turn, a clip, smooth pixmap transforms, another format
  // or engine), which is left to QPainter. `spans`, when given, are source's rowSpans: the
  // transparent rest is not read.
  static bool blendImage(QPainter& painter, QPointF point, const QImage& source,
                         const std::vector<RowSpan>* spans = nullptr);

  // What blendImage reads of a painter, read once for many stamps: its image's pixels and the
  // shift from the painter's points to them. None where blendImage would leave every stamp to
  // QPainter. The painter must not change its transform, clip or hints while a target is used.
  struct Target {
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    int width = 0, height = 0;
    double dx = 0, dy = 0;
  };
  static std::optional<Target> blendTarget(QPainter& painter);
  // blendImage onto a target: the same pixels, for a source that is premultiplied ARGB at a pixel
  // ratio of 1 (false, drawing nothing, for any other).
  static bool blendImage(const Target& target, QPointF point, const QImage& source,
                         const std::vector<RowSpan>* spans = nullptr);
};
