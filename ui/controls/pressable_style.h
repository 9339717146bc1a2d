#pragma once
// Press feedback of the shell's icon-like buttons: while pressed the button shrinks to 0.94 of
// its size about its centre and fades to 0.75; the change plays on the press spring
// (kQelPressSpring). QelPressFeedback follows one button's pressed state and hands its painter the
// current scale and opacity.

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QAbstractButton;
class QPainter;
class QRectF;
class QVariantAnimation;

struct QelPressableStyle {
  static constexpr double pressedScale = 0.94;
  static constexpr double pressedOpacity = 0.75;

  static double scale(bool pressed) { return pressed ? pressedScale : 1.0; }
  static double opacity(bool pressed) { return pressed ? pressedOpacity : 1.0; }
};

class QelPressFeedback : public QObject {
  Q_OBJECT

 public:
  // Follows `button`'s pressed and released signals and repaints it while the spring runs.
  explicit QelPressFeedback(QAbstractButton* button, double pressedScale = QelPressableStyle::pressedScale,
                            double pressedOpacity = QelPressableStyle::pressedOpacity);

  // 0 at rest, 1 fully pressed; the spring passes a little beyond either on its way.
  double progress() const { return progress_; }
  double scale() const { return 1.0 + (pressedScale_ - 1.0) * progress_; }
  double opacity() const { return 1.0 + (pressedOpacity_ - 1.0) * progress_; }
  // Scales the painter about the centre of `rect` and sets its opacity (multiplied by `baseOpacity`).
  void apply(QPainter& painter, const QRectF& rect, double baseOpacity = 1.0) const;

 private:
  void animateTo(double target);

  QPointer<QAbstractButton> button_;
  QVariantAnimation* animation_;
  double pressedScale_;
  double pressedOpacity_;
  double progress_ = 0;
};
