#pragma once
// The card column's card of the selected track: the track inspector on a glass card. The card is
// as tall as the inspector at the column's width (which widens with the font for the header and
// the metric rows to show whole); when the window leaves less room, the inspector
// scrolls inside it. Main thread.

#include "ui/controls/card.h"

class QScrollArea;
class QelTrackInspector;

class QelInspectorCard : public QelCard {
  Q_OBJECT

 public:
  // Takes the inspector over.
  explicit QelInspectorCard(QelTrackInspector* inspector, QWidget* parent = nullptr);

  QelTrackInspector* inspector() const { return inspector_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  // The width that shows the inspector's header and metric rows whole.
  int wholeWidth() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QelTrackInspector* inspector_;
  QScrollArea* scroll_;
};
