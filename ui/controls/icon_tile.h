#pragma once
// A decorative square tile with a symbol: filled with its colour and a white symbol, or tinted
// with the colour at 0.16 and the symbol in the colour. The corner radius is 0.26 of the side; the
// symbol is 0.52 of the side when filled and 0.46 otherwise. Hidden from accessibility: the text
// beside it carries the meaning.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <string>

class QelIconTile : public QWidget {
  Q_OBJECT

 public:
  QelIconTile(std::string systemImage, QColor color, double size, bool isFilled, QWidget* parent = nullptr);

  const std::string& systemImage() const { return systemImage_; }
  QColor color() const { return color_; }
  // For a tile whose colour follows the appearance it is drawn in.
  void setColor(const QColor& color);
  double side() const { return size_; }
  bool isFilled() const { return isFilled_; }

  static double symbolPointSize(double size, bool isFilled) { return size * (isFilled ? 0.52 : 0.46); }
  static double cornerRadius(double size) { return size * 0.26; }
  static constexpr double tintOpacity = 0.16;

  // Paints a tile of side `size` centred in `box`.
  static void paint(QPainter& painter, const QRectF& box, const std::string& systemImage, const QColor& color,
                    double size, bool isFilled);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string systemImage_;
  QColor color_;
  double size_;
  bool isFilled_;
};
