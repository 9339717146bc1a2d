#pragma once
// A plain-text label in the secondary ink of the layers panel: the text colour of whatever it
// sits on at 0.6 opacity, following that colour when the appearance changes.

#include <QtWidgets/QLabel>

class QelLayersSecondaryLabel : public QLabel {
 public:
  explicit QelLayersSecondaryLabel(const QString& text = {}, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyInk();
  bool applying_ = false;
};
