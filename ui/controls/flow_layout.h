#pragma once
// Places its items left to right at their preferred sizes and wraps onto a further line when the
// width runs out, like words in a paragraph; `spacing` separates neighbours and lines alike. The
// first item of a line never wraps, however wide it is; items sit at the top of their line and
// nothing is stretched. Hidden widgets take no place.

#include <QtCore/QRectF>
#include <QtWidgets/QLayout>

#include <span>
#include <vector>

class QelFlowLayout : public QLayout {
  Q_OBJECT

 public:
  explicit QelFlowLayout(double spacing, QWidget* parent = nullptr);
  ~QelFlowLayout() override;

  double flowSpacing() const { return spacing_; }

  // One frame per size, in order, with (0, 0) at the top-leading corner. `maxWidth` may be
  // infinite (everything on one line).
  static std::vector<QRectF> arrange(std::span<const QSizeF> sizes, double maxWidth, double spacing);
  // The extent of the frames: largest right edge and bottom edge, 0 × 0 for none.
  static QSizeF extent(std::span<const QRectF> frames);

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Measured items that take part, with their preferred sizes.
  std::vector<QLayoutItem*> shownItems(std::vector<QSizeF>& sizes) const;

  double spacing_;
  std::vector<QLayoutItem*> items_;
};
