#pragma once
// The texts a widget draws itself, as its paint event hands them to the painter: the widget is
// painted (without its children) onto a device that keeps the text of every text item and draws
// nothing. A text the widget cut before drawing it shows here as it was drawn, with its
// ellipsis, whatever the widget reports as its text. Main thread only.

#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtWidgets/QWidget>

namespace qel_drawn_texts {

class Engine final : public QPaintEngine {
 public:
  Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
  Type type() const override { return QPaintEngine::User; }

  QStringList texts;
};

// A device of a widget's size and of the screen's resolution, so that fonts measure as on screen.
class Device final : public QPaintDevice {
 public:
  explicit Device(QSize size) : like_(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const QStringList& texts() const { return engine_.texts; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return like_.width();
      case PdmHeight: return like_.height();
      case PdmDpiX: case PdmPhysicalDpiX: return like_.logicalDpiX();
      case PdmDpiY: case PdmPhysicalDpiY: return like_.logicalDpiY();
      case PdmDepth: return like_.depth();
      case PdmNumColors: return like_.colorCount();
      case PdmWidthMM: return like_.widthMM();
      case PdmHeightMM: return like_.heightMM();
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    }
    return QPaintDevice::metric(metric);
  }

 private:
  QImage like_;
  mutable Engine engine_;
};

// What `widget` draws itself, text item by text item.
inline QStringList of(QWidget& widget) {
  Device device(widget.size());
  widget.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
  return device.texts();
}

}  // namespace qel_drawn_texts
