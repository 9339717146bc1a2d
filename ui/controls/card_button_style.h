#pragma once
// The press effect of a card that acts as a button: while held, the card and everything in it
// shrinks to 0.985 about its centre and fades to 0.8, springing over 0.2 s. QelCardButton is such
// a card; its content goes into its layout and lets the presses through.

#include <QtWidgets/QAbstractButton>

class QVBoxLayout;
class QelPressFeedback;

struct QelCardButtonStyle {
  static constexpr double pressedScale = 0.985;
  static constexpr double pressedOpacity = 0.8;

  static double scale(bool pressed) { return pressed ? pressedScale : 1.0; }
  static double opacity(bool pressed) { return pressed ? pressedOpacity : 1.0; }
};

class QelCardButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit QelCardButton(QWidget* parent = nullptr);

  QVBoxLayout* contentLayout() const { return layout_; }
  // Adds a widget to the card; it no longer takes mouse presses of its own.
  void addWidget(QWidget* widget);
  const QelPressFeedback& feedback() const { return *feedback_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* layout_;
  QelPressFeedback* feedback_;
};
