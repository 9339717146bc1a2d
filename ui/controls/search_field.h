#pragma once
// A rounded search box: a magnifying glass, a borderless text field with its placeholder and,
// while there is text, a clear button ("Clear") that empties it. It asks for the width of its
// whole placeholder.

#include <QtWidgets/QWidget>

class QLineEdit;
class QToolButton;

class QelSearchField : public QWidget {
  Q_OBJECT

 public:
  explicit QelSearchField(const QString& prompt, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);

  QSize sizeHint() const override;

 Q_SIGNALS:
  void textChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // What a frameless text field keeps free on either side of its text, with room for the caret.
  static constexpr int kTextFieldMargin = 4;

  void applyClearIcon();

  QLineEdit* edit_;
  QToolButton* clear_;
  QRgb clearIconInk_ = 0;
};
