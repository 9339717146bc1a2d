#pragma once
// The frosted backing of the controls that float over the map (the location and zoom cluster,
// cards, the dock): a translucent fill of the window colour in the surface's shape, a hairline
// of the text colour at 0.08 inside its edge and a soft drop shadow (black at 0.18, blur 10,
// 4 points down). The desktop has no glass material, so the interactive variant looks the same.
//
// A widget gets the backing by deriving from QelGlassSurface (or by being put inside one); the
// children are laid out by the derived class.

#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

class QelGlassSurface : public QWidget {
  Q_OBJECT

 public:
  enum class Shape { capsule, roundedRectangle };

  explicit QelGlassSurface(Shape shape, double cornerRadius = 0, bool interactive = false,
                           QWidget* parent = nullptr);

  Shape shape() const { return shape_; }
  double cornerRadius() const { return cornerRadius_; }
  bool isInteractive() const { return interactive_; }

  // The surface's outline within `rect`.
  static QPainterPath outline(const QRectF& rect, Shape shape, double cornerRadius);
  // Paints the fill and the hairline (the shadow comes from the widget's effect).
  static void paintSurface(QPainter& painter, const QPainterPath& outline, const QPalette& palette,
                           double opacity = fillOpacity);
  // A surface that other floating surfaces may lie under (a panel over a card) fills solidly, so
  // that their text does not show through its own.
  void setSolid(bool solid);

  static constexpr double fillOpacity = 0.86;
  static constexpr double hairlineOpacity = 0.08;
  static constexpr double hairlineWidth = 0.5;
  static constexpr double shadowOpacity = 0.18;
  static constexpr double shadowBlur = 10;
  static constexpr double shadowOffsetY = 4;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Shape shape_;
  double cornerRadius_;
  bool interactive_;
  bool solid_ = false;
};
