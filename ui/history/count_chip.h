#pragma once
// A tappable count of the days pane: a dot in a kind's colour and "12 ships" on a faint capsule.
// Main thread.

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

class QelHistoryCountChip : public QAbstractButton {
  Q_OBJECT

 public:
  QelHistoryCountChip(QString label, QColor colour, QWidget* parent = nullptr);
  const QColor& colour() const { return colour_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
};
