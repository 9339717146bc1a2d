#pragma once
// The pill-shaped text button: a title with an optional symbol in the rounded subheadline style,
// on an amber capsule (primary) or a faint neutral one (secondary). Both prominences share size,
// font, padding and press behaviour; a disabled button is drawn at 0.4 whether pressed or not.

#include <QtWidgets/QAbstractButton>

#include <string>

class QelPressFeedback;

struct QelCapsuleButtonStyle {
  enum class Prominence { primary, secondary };

  static constexpr double horizontalPadding = 14;
  static constexpr double minimumHeight = 24;
  static constexpr double secondaryFillOpacity = 0.08;
  static constexpr double pressedScale = 0.97;

  // 0.7 pressed, 1 at rest; 0.4 when disabled, pressed or not.
  static double opacity(bool isEnabled, bool pressed) {
    if (!isEnabled) return 0.4;
    return pressed ? 0.7 : 1.0;
  }
  static double scale(bool pressed) { return pressed ? pressedScale : 1.0; }
};

class QelCapsuleButton : public QAbstractButton {
  Q_OBJECT

 public:
  QelCapsuleButton(const QString& title, std::string systemImage,
                   QelCapsuleButtonStyle::Prominence prominence, QWidget* parent = nullptr);

  QelCapsuleButtonStyle::Prominence prominence() const { return prominence_; }
  const std::string& systemImage() const { return systemImage_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The colours of a prominence in a palette: ink and capsule fill.
  static QColor foreground(QelCapsuleButtonStyle::Prominence prominence, const QPalette& palette);
  static QColor fill(QelCapsuleButtonStyle::Prominence prominence, const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  std::string systemImage_;
  QelCapsuleButtonStyle::Prominence prominence_;
  QelPressFeedback* feedback_;
};
