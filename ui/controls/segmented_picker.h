#pragma once
// A segmented control: a row of labelled segments on one rounded track, the chosen one raised on
// a lighter pill. A press on a segment, or the arrow keys, choose; the control itself only says
// so (chosen()) and shows what setCurrent() tells it. Segments share the width in proportion to
// their labels.
//
// Main thread only.

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

class QelSegmentedPicker : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kCornerRadius = 8;
  static constexpr double kInset = 2;
  static constexpr int kHeight = 28;

  explicit QelSegmentedPicker(QWidget* parent = nullptr);

  // Replaces the segments; `current` may be -1 (none chosen).
  void setSegments(const QStringList& labels, int current);
  void setCurrent(int current);
  const QStringList& labels() const { return labels_; }
  int current() const { return current_; }
  // A segment's frame in the widget.
  QRectF segmentRect(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  // The user chose a segment (also the current one).
  void chosen(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int segmentAt(QPointF point) const;
  double labelWidth(int index) const;

  QStringList labels_;
  int current_ = -1;
};
