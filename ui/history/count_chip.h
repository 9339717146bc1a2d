#pragma once
// A tappable count of the days pane: a dot in a kind's colour and "12 ships" on a faint capsule.
// Main thread.

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

#include "ui/theme/theme.h"

class QelHistoryCountChip : public QAbstractButton {
  Q_OBJECT

 public:
  // The dot takes the tint's colour of the appearance it is drawn in.
  QelHistoryCountChip(QString label, QelThemeTint tint, QWidget* parent = nullptr);
  QColor colour() const { return tint_.resolved(palette()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QelThemeTint tint_;
};
