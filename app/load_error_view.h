#pragma once
// Shown instead of the map when the base map could not be loaded: "Couldn't Load the Map" with the
// map symbol and the error's description. It offers nothing to do.

#include <QtWidgets/QWidget>

class QLabel;

class QelLoadErrorView : public QWidget {
  Q_OBJECT

 public:
  explicit QelLoadErrorView(QWidget* parent = nullptr);
  void setDescription(const QString& description);

 private:
  QLabel* title_;
  QLabel* description_;
};
