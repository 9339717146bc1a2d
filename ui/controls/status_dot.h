#pragma once
// A coloured dot with a 1.5-point ring of the window colour around it, so that it stands out on
// symbols and fills.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QelStatusDot : public QWidget {
  Q_OBJECT

 public:
  QelStatusDot(QColor color, double size, QWidget* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(QColor color);
  QSize sizeHint() const override;

  // Paints a dot of diameter `size` centred at `centre`, with its ring.
  static void paint(QPainter& painter, QPointF centre, const QColor& color, double size, const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  double size_;
};
