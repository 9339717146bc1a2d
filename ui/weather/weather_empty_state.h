#pragma once
// What the Weather panel shows in place of a list: a large symbol, a title and a description,
// centred ("No FIS-B Yet", "None Now", "No Matches"). The query in a description is the user's
// text and stays plain.

#include "ui/controls/empty_state.h"

class QelWeatherEmptyState : public QelEmptyState {
  Q_OBJECT

 public:
  using QelEmptyState::QelEmptyState;

 protected:
  // The control library has no tray; it is drawn here in the same 24 × 24 box.
  void paintSymbol(QPainter& painter, const QRectF& box, const QColor& ink) const override;
};
