#pragma once
// What assistive technology reads of the strip of recorded days: a list of day cells, each a
// button whose label is the day's title and whose value is its count of sightings; pressing one
// chooses its day as a click does. The cells are drawn by the strip itself, so they are virtual
// children here. Main thread.

#include <QtWidgets/QAccessibleWidget>

#include <vector>

class QelHistoryDaysStrip;

class QelDaysStripAccessible : public QAccessibleWidget {
 public:
  explicit QelDaysStripAccessible(QelHistoryDaysStrip* strip);
  ~QelDaysStripAccessible() override;

  // Makes the strip answer with this interface; once per process.
  static void install();

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

 private:
  class Cell;

  QelHistoryDaysStrip* strip() const;

  // Made on first request and kept, registered with QAccessible, until the strip goes.
  mutable std::vector<Cell*> cells_;
};
