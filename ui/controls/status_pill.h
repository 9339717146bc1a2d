#pragma once
// A small status capsule: a 7-point dot of its colour and a one-line caption, on the colour at
// 0.14. It always takes its full size; a narrow container never squeezes or cuts it.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QelStatusPill : public QWidget {
  Q_OBJECT

 public:
  QelStatusPill(const QString& text, QColor color, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  QColor color() const { return color_; }
  // A new text or colour in the same pill, which takes the size of the new text.
  void set(const QString& text, QColor color);

  static constexpr double dotSize = 7;
  static constexpr double spacing = 5;
  static constexpr double horizontalInset = 9;
  static constexpr double verticalInset = 4;
  static constexpr double fillOpacity = 0.14;
  static constexpr double textOpacity = 0.8;

  static QFont font();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_;
};
