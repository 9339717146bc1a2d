/*
 * Shows rows of metric cells and updates them in place where it can. setRows compares the new rows
 * with the ones it holds: when the row lengths and squawk flags agree, it keeps the widgets and
 * sets only the cells that differ; otherwise rebuild makes the rows again and all cells are
 * filled. rows_ and cells_ run in step, index by index, and the squawk flag at an index tells
 * which widget class stands there, which the casts rely on. Each row widget carries its own
 * CellRowLayout, which decides how its cells wrap.
 */
#include "ui/inspector/inspector_facts.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

#include "ui/controls/metric.h"
#include "ui/controls/ink_labels.h"
#include "ui/theme/theme.h"

namespace inspector_facts_detail {

std::optional<QString> text(const std::optional<std::string>& value) {
  return value ? std::optional(qelText(*value)) : std::nullopt;
}

constexpr int kCellSpacing = 10;

// A row's cells in columns of equal width, as many on a line as the widest cell's least width
// allows: a row too narrow for all its cells wraps onto further lines rather than cutting a title
// or a value. It asks for the width of all its cells side by side, each as wide as the widest.
class CellRowLayout final : public QLayout {
 public:
  explicit CellRowLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
  ~CellRowLayout() override {
    // Deleting an item leaves its widget alone; the cells are children of the row widget and go
    // with it.
    for (QLayoutItem* item : items_) delete item;
  }

  void addItem(QLayoutItem* item) override { items_.push_back(item); }
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override {
    // Qt walks a layout by raising the index until it gets null, so an index past the end must
    // answer null.
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
  }
  QLayoutItem* takeAt(int index) override {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
  }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  // Runs the same arithmetic as setGeometry without moving a cell, so the height promised for a
  // width is the height then used.
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override {
    const int n = count();
    // Three cells, the widest wanting 80, ask for 3 * 80 + 2 * 10 = 260; 1 << 20 is a width so
    // large that the cells stay on one line.
    return QSize(n * widest(false) + std::max(0, n - 1) * kCellSpacing, heightForWidth(1 << 20));
  }
  // The least height is one line's: the height a width takes is its height for that width.
  QSize minimumSize() const override { return QSize(widest(true), heightForWidth(1 << 20)); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    arrange(rect, true);
  }

 private:
  // The widest cell's least (or wanted) width.
  int widest(bool least) const {
    int width = 0;
    for (QLayoutItem* item : items_)
      if (QWidget* cell = item->widget())
        width = std::max(width, least ? cell->minimumSizeHint().width() : cell->sizeHint().width());
    return width;
  }
  // Places the cells in `rect` (when `place`) and returns the height they take.
  int arrange(const QRect& rect, bool place) const {
    const int n = count();
    if (n == 0) return 0;
    const int least = std::max(1, widest(true));
    // A line of c columns needs c * least + (c - 1) * 10, so one spacing is added to the width
    // before dividing. With least 90 and three cells, a width of 300 gives 310 / 100 = 3 columns
    // of (300 - 20) / 3 = 93; a width of 289 gives 299 / 100 = 2 columns of 139. The floor of 1
    // keeps the next line from dividing by zero, and n is at least 1 here, as std::clamp needs.
    const int columns = std::clamp((rect.width() + kCellSpacing) / (least + kCellSpacing), 1, n);
    const int cellWidth = std::max(1, (rect.width() - (columns - 1) * kCellSpacing) / columns);
    int y = rect.y();
    for (int first = 0; first < n; first += columns) {
      int lineHeight = 0;
      for (int i = first; i < std::min(n, first + columns); ++i) {
        QLayoutItem* item = items_[size_t(i)];
        lineHeight = std::max(lineHeight, item->hasHeightForWidth() ? item->heightForWidth(cellWidth)
                                                                    : item->sizeHint().height());
      }
      if (place)
        for (int i = first; i < std::min(n, first + columns); ++i) {
          QLayoutItem* item = items_[size_t(i)];
          const int height = item->hasHeightForWidth() ? item->heightForWidth(cellWidth) : item->sizeHint().height();
          item->setGeometry(QRect(rect.x() + (i - first) * (cellWidth + kCellSpacing), y, cellWidth,
                                  std::min(height, lineHeight)));
        }
      y += lineHeight + kCellSpacing;
    }
    // Takes off the spacing added after the last line: two lines of 40 give 40 + 10 + 40 = 90.
    return y - kCellSpacing - rect.y();
  }

  std::vector<QLayoutItem*> items_;
};

}  // namespace inspector_facts_detail

// The squawk: the title of a metric over the code, monospaced and semibold.
class QelInspectorFacts::SquawkCell : public QWidget {
 public:
  explicit SquawkCell(QWidget* parent)
      : QWidget(parent), title_(new QelInkLabel(QelInk::secondary, this)), value_(new QelInkLabel(QelInk::tertiary, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    QFont titleFont = QelTheme::captionFont();
    titleFont.setCapitalization(QFont::AllUppercase);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    title_->setFont(titleFont);
    QFont valueFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    valueFont.setPointSizeF(QelTheme::calloutDigitsFont().pointSizeF());
    valueFont.setWeight(QFont::DemiBold);
    value_->setFont(valueFont);
    for (QelInkLabel* label : {title_, value_}) {
      // The labels claim no width of their own; sizeHint and minimumSizeHint below speak for the
      // cell instead.
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      label->setMinimumWidth(1);
      column->addWidget(label);
    }
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

  void set(const QelMetricCell& cell) {
    title_->setPlainText(qelText(cell.title));
    setAccessibleName(qelText(cell.title));
    value_->setPlainText(cell.value ? qelText(*cell.value) : QStringLiteral("\u2014"));
    // The ink is set on every call because the cell is reused: a code that follows an emergency
    // code must not keep its ink.
    if (!cell.value) value_->setInk(QelInk::tertiary);
    else value_->setInk(QelInspectorMetrics::isEmergencySquawk(cell.value) ? QelInk::emergency : QelInk::primary);
  }

  QelInkLabel* value() const { return value_; }

  // As wide as its title and its code whole.
  QSize sizeHint() const override {
    return QSize(std::max(title_->sizeHint().width(), value_->sizeHint().width()), QWidget::sizeHint().height());
  }
  // The least width equals the wanted one, so the row goes to fewer columns before a title or code
  // is cut.
  QSize minimumSizeHint() const override { return QSize(sizeHint().width(), QWidget::minimumSizeHint().height()); }

 private:
  QelInkLabel* title_;
  QelInkLabel* value_;
};

QelInspectorFacts::QelInspectorFacts(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(10);
}

bool QelInspectorFacts::sameShape(const std::vector<std::vector<QelMetricCell>>& a,
                                  const std::vector<std::vector<QelMetricCell>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t r = 0; r < a.size(); ++r) {
    if (a[r].size() != b[r].size()) return false;
    for (size_t c = 0; c < a[r].size(); ++c)
      if (a[r][c].isSquawk != b[r][c].isSquawk) return false;
  }
  return true;
}

void QelInspectorFacts::setRows(std::vector<std::vector<QelMetricCell>> rows) {
  using namespace inspector_facts_detail;
  if (rows == rows_ && !cells_.empty()) return;
  // Has to be worked out before std::exchange puts the new rows into rows_.
  const bool reshape = !sameShape(rows, rows_) || cells_.size() != rows.size();
  const std::vector<std::vector<QelMetricCell>> previous = std::exchange(rows_, std::move(rows));
  if (reshape) rebuild();
  // After a rebuild previous may have other dimensions; testing reshape first keeps it from being
  // indexed, and makes sure that the new, still empty widgets are filled.
  for (size_t r = 0; r < rows_.size(); ++r)
    for (size_t c = 0; c < rows_[r].size(); ++c) {
      const QelMetricCell& cell = rows_[r][c];
      // Only what changed is set again: fitting a value to its cell measures text.
      if (!reshape && previous[r][c] == cell) continue;
      if (cell.isSquawk) {
        static_cast<SquawkCell*>(cells_[r][c])->set(cell);
        continue;
      }
      auto* metric = static_cast<QelMetric*>(cells_[r][c]);
      metric->setTitle(qelText(cell.title));
      metric->setValue(text(cell.value));
      metric->setDetail(text(cell.detail));
    }
}

void QelInspectorFacts::rebuild() {
  // Deleting a row deletes its cells and takes it out of column_, so the pointers in both lists
  // are stale until they are cleared.
  for (QWidget* row : rowWidgets_) delete row;
  rowWidgets_.clear();
  cells_.clear();
  for (const auto& cells : rows_) {
    auto* row = new QWidget(this);
    auto* layout = new inspector_facts_detail::CellRowLayout(row);
    std::vector<QWidget*> widgets;
    for (const QelMetricCell& cell : cells) {
      QWidget* widget = cell.isSquawk ? static_cast<QWidget*>(new SquawkCell(row))
                                      : new QelMetric(qelText(cell.title), std::nullopt, std::nullopt, row);
      layout->addWidget(widget);
      widgets.push_back(widget);
    }
    column_->addWidget(row);
    rowWidgets_.push_back(row);
    cells_.push_back(std::move(widgets));
  }
}

std::vector<std::vector<QelMetricCell>> qelFactRows(const std::vector<QelMetricRow>& rows) {
  std::vector<std::vector<QelMetricCell>> out;
  out.reserve(rows.size());
  for (const QelMetricRow& row : rows) out.emplace_back(row.begin(), row.end());
  return out;
}
