#pragma once
// The highlight of a full-width row that acts as a button: the whole row takes the press, and
// while it is held the row is washed with the text colour at 0.07, easing in and out over 0.12 s.
// QelRowButton is such a row; its content goes into its layout and lets the presses through.

#include <QtWidgets/QAbstractButton>

class QHBoxLayout;
class QVariantAnimation;

struct QelRowButtonStyle {
  static constexpr double pressedOpacity = 0.07;
  static constexpr int easeOutMilliseconds = 120;

  static double highlightOpacity(bool pressed) { return pressed ? pressedOpacity : 0.0; }
  // The wash at `progress` (0 at rest, 1 pressed) over `rect`.
  static void paintHighlight(QPainter& painter, const QRectF& rect, double progress, const QPalette& palette);
};

class QelRowButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit QelRowButton(QWidget* parent = nullptr);

  // 0 at rest, 1 fully pressed; follows the pressed state over the ease-out.
  double highlightProgress() const { return progress_; }
  QHBoxLayout* contentLayout() const { return layout_; }
  // Adds a widget to the row; it no longer takes mouse presses of its own.
  void addWidget(QWidget* widget, int stretch = 0);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The whole rectangle, blank space included, is the button.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  void animateTo(double target);

  QHBoxLayout* layout_;
  QVariantAnimation* animation_;
  double progress_ = 0;
};
