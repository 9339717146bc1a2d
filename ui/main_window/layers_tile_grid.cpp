/*
 * Places tiles in rows of equal columns and works out the height they take. The height query and
 * the real placement both go through arrange, which only measures unless told to apply, so the two
 * agree for a given width. Empty items, such as hidden tiles, neither take a cell nor widen the
 * columns. The layout owns its items until takeAt gives one away.
 */
#include "ui/main_window/layers_tile_grid.h"

#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

QelLayersTileGrid::QelLayersTileGrid(Columns columns, QWidget* parent) : QLayout(parent), columns_(columns) {
  setContentsMargins(0, 0, 0, 0);
}

QelLayersTileGrid::~QelLayersTileGrid() {
  for (QLayoutItem* item : items_) delete item;
}

// With minimum 92 and spacing 8, a width of 292 gives 300 / 100 = 3 columns, while 291 gives only
// 2.
int QelLayersTileGrid::columnCount(int width, const Columns& columns) {
  // n columns need n * minimum + (n - 1) * spacing.
  const double fit = std::floor((double(width) + columns.spacing) / (columns.minimum + columns.spacing));
  return std::max(1, int(fit));
}

double QelLayersTileGrid::columnWidth(int width, int count, const Columns& columns) {
  const int n = std::max(1, count);
  return std::max(0.0, (double(width) - columns.spacing * (n - 1)) / n);
}

void QelLayersTileGrid::addItem(QLayoutItem* item) {
  items_.push_back(item);
  invalidate();
}

int QelLayersTileGrid::count() const { return int(items_.size()); }

QLayoutItem* QelLayersTileGrid::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

// The caller owns the returned item: the destructor no longer sees it.
QLayoutItem* QelLayersTileGrid::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[size_t(index)];
  items_.erase(items_.begin() + index);
  invalidate();
  return item;
}

QelLayersTileGrid::Columns QelLayersTileGrid::shownColumns() const {
  Columns shown = columns_;
  // A tile asking for 120 raises a minimum of 92, so a width of 300 with spacing 8 then holds 2
  // columns instead of 3.
  for (QLayoutItem* item : items_)
    if (QWidget* tile = item->widget(); tile && !item->isEmpty())
      shown.minimum = std::max(shown.minimum, double(tile->sizeHint().width()));
  return shown;
}

int QelLayersTileGrid::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize QelLayersTileGrid::sizeHint() const {
  // Three columns wide by default; the real width comes from the panel.
  const Columns shown = shownColumns();
  const int width = int(std::ceil(shown.minimum * 3 + shown.spacing * 2));
  return QSize(width, heightForWidth(width));
}

QSize QelLayersTileGrid::minimumSize() const {
  // The height depends on the width the grid gets (heightForWidth); the one-column height would
  // make every parent far taller than it needs to be.
  return QSize(int(std::ceil(shownColumns().minimum)), 0);
}

void QelLayersTileGrid::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int QelLayersTileGrid::arrange(const QRect& rect, bool apply) const {
  std::vector<QLayoutItem*> shown;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) shown.push_back(item);
  if (shown.empty()) return 0;
  const Columns columns = shownColumns();
  const int n = columnCount(rect.width(), columns);
  const double cell = columnWidth(rect.width(), n, columns);
  double y = rect.top();
  for (size_t row = 0; row * size_t(n) < shown.size(); ++row) {
    int rowHeight = 0;
    const size_t first = row * size_t(n);
    const size_t last = std::min(shown.size(), first + size_t(n));
    for (size_t i = first; i < last; ++i) rowHeight = std::max(rowHeight, shown[i]->sizeHint().height());
    if (apply) {
      for (size_t i = first; i < last; ++i) {
        const double x = rect.left() + double(i - first) * (cell + columns_.spacing);
        // Both edges are rounded from exact positions, so errors do not add up: three columns in
        // 300 with spacing 8 span 0 to 95, 103 to 197 and 205 to 300.
        const int left = int(std::lround(x));
        const int right = int(std::lround(x + cell));
        shown[i]->setGeometry(QRect(left, int(std::lround(y)), right - left, rowHeight));
      }
    }
    y += rowHeight;
    // No spacing follows the last row, so the returned height ends at its tiles.
    if (last < shown.size()) y += columns_.spacing;
  }
  return int(std::lround(y - rect.top()));
}
