#pragma once
// The first-run card of the main window: a greeting, what the application does and the three ways
// to get data on the map (add a receiver, read the set-up guide, add an internet source). It
// decides nothing; each action emits one signal and the window decides what it does.

#include "ui/controls/card.h"

class QLabel;
class QPushButton;
class QelCapsuleButton;

class QelWelcomeCard : public QelCard {
  Q_OBJECT

 public:
  explicit QelWelcomeCard(QWidget* parent = nullptr);


  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 Q_SIGNALS:
  void addReceiverRequested();
  void setupGuideRequested();
  void addInternetSourceRequested();

 private:
  QLabel* title_;
  QLabel* body_;
  QelCapsuleButton* addReceiver_;
  QelCapsuleButton* setupGuide_;
  QPushButton* internetSource_;
};
