#pragma once
// The row of one stored sighting in the History window's lists: its name (or sender), when it was
// heard and its one-line summary, drawn selected when it is the sighting the window shows. A
// button: a click opens the sighting. Main thread.

#include <QtWidgets/QAbstractButton>

#include <optional>

#include "common/location.h"
#include "history/history_sighting.h"

class QelHistoryResultRow : public QAbstractButton {
  Q_OBJECT

 public:
  QelHistoryResultRow(QelHistorySighting sighting, std::optional<QelLocation> receiver, bool isSelected,
                      QWidget* parent = nullptr);

  const QelHistorySighting& sighting() const { return sighting_; }
  bool isSelected() const { return isSelected_; }
  // The two lines as drawn: the name, then the time range and the summary.
  QString titleText() const;
  QString detailText() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QelHistorySighting sighting_;
  std::optional<QelLocation> receiver_;
  bool isSelected_;
};
