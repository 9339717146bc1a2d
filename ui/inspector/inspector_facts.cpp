#include "ui/inspector/inspector_facts.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <utility>

#include "ui/controls/metric.h"
#include "ui/controls/ink_labels.h"
#include "ui/theme/theme.h"

namespace inspector_facts_detail {

std::optional<QString> text(const std::optional<std::string>& value) {
  return value ? std::optional(qelText(*value)) : std::nullopt;
}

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
    if (!cell.value) value_->setInk(QelInk::tertiary);
    else value_->setInk(QelInspectorMetrics::isEmergencySquawk(cell.value) ? QelInk::emergency : QelInk::primary);
  }

  QelInkLabel* value() const { return value_; }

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
  const bool reshape = !sameShape(rows, rows_) || cells_.size() != rows.size();
  const std::vector<std::vector<QelMetricCell>> previous = std::exchange(rows_, std::move(rows));
  if (reshape) rebuild();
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
  for (QWidget* row : rowWidgets_) delete row;
  rowWidgets_.clear();
  cells_.clear();
  for (const auto& cells : rows_) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    std::vector<QWidget*> widgets;
    for (const QelMetricCell& cell : cells) {
      QWidget* widget = cell.isSquawk ? static_cast<QWidget*>(new SquawkCell(row))
                                      : new QelMetric(qelText(cell.title), std::nullopt, std::nullopt, row);
      layout->addWidget(widget, 1, Qt::AlignTop);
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
