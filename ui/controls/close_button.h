#pragma once
// The round close button of panels and cards: an "xmark" on a faint 28-point disc. Escape in its
// window presses it too. Its accessible name is "Close".

#include <QtWidgets/QAbstractButton>

class QelPressFeedback;

class QelCloseButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit QelCloseButton(QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(28, 28); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QelPressFeedback* feedback_;
};
