#pragma once
// The layout of a full-window page: a vertically scrolling area on the window background whose
// one column is at most 640 points wide, centred in the width, inset 16 points on every side, with
// the page's blocks stacked leading-aligned `spacing` apart. A window narrower than the column's
// least width scrolls sideways too, and the area asks for that width (its size hint), so that a
// window can open wide enough for all of it. Pages that rebuild their blocks hand
// the column a new content widget; the old one goes (deleted later, so a control that set the
// rebuild off may finish its own event) and the scroll position stays where it was. A control in
// the column that takes the focus is scrolled into view.

#include <QtWidgets/QScrollArea>

class QVBoxLayout;

class QelPageColumn : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int maxWidth = 640;
  static constexpr int inset = 16;

  explicit QelPageColumn(QWidget* parent = nullptr);

  // A new, empty content widget whose blocks are `spacing` apart; show it with setContent().
  static QWidget* makeContent(int spacing, QVBoxLayout** layout = nullptr);
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  QSize sizeHint() const override;

 private:
  QWidget* canvas_;
  QWidget* content_ = nullptr;
};
