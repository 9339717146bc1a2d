#pragma once
// A column of widgets whose height can move on the fold spring, the base of the inspector's lists.
// The widgets live in a body laid out at their full height; the column places the body at its top
// and shows as much of it as its own height allows. After springNextChange() the column's height
// moves from what it showed to what the new content needs, so what it holds shows from the top as
// the column grows (clipped, never squeezed).
//
// Main thread.

#include <QtWidgets/QWidget>

class QVariantAnimation;
class QVBoxLayout;

class QelSpringColumn : public QWidget {
  Q_OBJECT

 public:
  explicit QelSpringColumn(int spacing, QWidget* parent = nullptr);

  // The changes made before control returns to the event loop play on the fold spring, from the
  // height shown now. Nothing plays while the column is not on screen.
  void springNextChange();
  // The spring's animation, from 0 to 1 of the way; null before the first spring.
  QVariantAnimation* heightAnimation() const { return spring_; }
  bool isSpringing() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  // The layout the column's widgets go into (their parent becomes the body).
  QVBoxLayout* column() const { return column_; }
  // Tells the parent's layout the new height now, not only once the body's request comes round.
  void contentChanged();
  // The spring moved on: `way` from 0 to 1 (a hair beyond while it overshoots); 1 at its end.
  virtual void springStepped(double way) { (void)way; }

  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The height the content takes at `width`.
  int naturalHeight(int width) const;
  void placeBody();

  QWidget* body_;
  QVBoxLayout* column_;
  QVariantAnimation* spring_ = nullptr;
  int springFrom_ = 0;
  double springWay_ = 1;
};
