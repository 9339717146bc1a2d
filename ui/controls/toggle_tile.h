#pragma once
// A square-ish on/off tile: a symbol over a short title, amber and tinted when on, grey when off.
// A click flips it (a checkable button); its accessible value is "On" or "Off".

#include <QtWidgets/QAbstractButton>

#include <string>

class QelPressFeedback;

class QelToggleTile : public QAbstractButton {
  Q_OBJECT

 public:
  QelToggleTile(const QString& title, std::string systemImage, bool isOn = false, QWidget* parent = nullptr);

  bool isOn() const { return isChecked(); }
  void setOn(bool on) { setChecked(on); }
  QString accessibleValue() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string systemImage_;
  QelPressFeedback* feedback_;
};
