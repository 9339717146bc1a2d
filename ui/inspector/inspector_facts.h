#pragma once
// Rows of metric cells side by side, each cell an equal share of the row: the inspector's metrics
// row and the fact rows of stations and radiosondes. A row too narrow for its cells whole wraps
// them onto more lines, in equal columns. Cells are reused while the rows keep their
// shape, and only changed texts are set again. The squawk cell shows its code in a monospaced
// face, red for an emergency code.
//
// Main thread.

#include <QtWidgets/QWidget>

#include <vector>

#include "ui/inspector/inspector_metrics.h"

class QVBoxLayout;

class QelInspectorFacts : public QWidget {
  Q_OBJECT

 public:
  explicit QelInspectorFacts(QWidget* parent = nullptr);

  void setRows(std::vector<std::vector<QelMetricCell>> rows);
  const std::vector<std::vector<QelMetricCell>>& rows() const { return rows_; }

 private:
  class SquawkCell;

  void rebuild();
  static bool sameShape(const std::vector<std::vector<QelMetricCell>>& a,
                        const std::vector<std::vector<QelMetricCell>>& b);

  QVBoxLayout* column_;
  std::vector<std::vector<QelMetricCell>> rows_;
  std::vector<QWidget*> rowWidgets_;
  std::vector<std::vector<QWidget*>> cells_;
};

// Converts the inspector's rows to the shape the view takes.
std::vector<std::vector<QelMetricCell>> qelFactRows(const std::vector<QelMetricRow>& rows);
