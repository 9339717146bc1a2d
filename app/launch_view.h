#pragma once
// What the main window shows while the base map loads: the splash picture on black, scaled to
// fit, with a dark "Loading the map…" pill 32 points above the bottom edge.

#include <QtWidgets/QWidget>

class QLabel;

class QelLaunchView : public QWidget {
  Q_OBJECT

 public:
  explicit QelLaunchView(QWidget* parent = nullptr);
  QWidget* pill() const { return pill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* pill_;
  QLabel* label_;
};
