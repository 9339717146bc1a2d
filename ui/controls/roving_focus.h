#pragma once
// A list that is one Tab stop, as the desktop's own lists are: of its rows (buttons, in their order
// on screen) only one takes the focus by Tab, the one that had it last (at first the one given, or
// the first); the Up and Down arrows, Home and End move the focus among the rows, and a row that
// takes the focus is scrolled into view with its focus ring. A click still focuses any row. The
// rows stay the owner's; the object lives as long as the widget it is made for.
//
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <vector>

class QScrollArea;
class QWidget;

class QelRovingFocus : public QObject {
  Q_OBJECT

 public:
  // `scroll`: the area the rows lie in (may be null).
  QelRovingFocus(QScrollArea* scroll, QObject* parent);

  // The rows as they now stand; `stop` is the one Tab reaches (null: the first). With `after` (a
  // control or a container of controls) the rows come right after it in the Tab order, where the
  // list stands on screen, not at the end, where rows made after the window's controls would fall.
  void setRows(std::vector<QWidget*> rows, QWidget* stop = nullptr, QWidget* after = nullptr);
  QWidget* stop() const { return stop_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void makeStop(QWidget* row);

  QPointer<QScrollArea> scroll_;
  std::vector<QPointer<QWidget>> rows_;
  QPointer<QWidget> stop_;
};
