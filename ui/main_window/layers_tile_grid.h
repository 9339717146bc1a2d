#pragma once
// The layers panel's grid of tiles: as many equal columns as the width allows, each at least
// `minimum` wide and as wide as the widest tile's whole title, `spacing` apart in both directions; rows are as tall as their tallest tile.
// The grid reports the height it needs for a width, so a scrolling column can size it.

#include <QtWidgets/QLayout>

#include <vector>

class QelLayersTileGrid : public QLayout {
  Q_OBJECT

 public:
  // One adaptive column description: a minimum width and the spacing between cells.
  struct Columns {
    double minimum = 92;
    double spacing = 8;
  };

  explicit QelLayersTileGrid(Columns columns, QWidget* parent = nullptr);
  ~QelLayersTileGrid() override;

  // How many columns fit into `width` (at least one).
  static int columnCount(int width, const Columns& columns);
  // The width of each of `count` columns filling `width`.
  static double columnWidth(int width, int count, const Columns& columns);

  const Columns& columns() const { return columns_; }
  // The columns as laid out: the least width raised to what the widest tile asks for.
  Columns shownColumns() const;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;

  Columns columns_;
  std::vector<QLayoutItem*> items_;
};
