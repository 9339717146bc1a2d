#pragma once
// What makes an app's card look like its app: the 60-point icon tile (the icon, or a placeholder
// with the name's first character) and the card's background (a rounded surface washed at the top
// with the icon's glow, or with the tint when there is no glow).
//
// Main thread only.

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <optional>

class QPainter;

class OurAppIcon : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSide = 60;
  static constexpr double kCornerRadius = 13.422;

  explicit OurAppIcon(QWidget* parent = nullptr);

  void setImage(const QImage& image);
  void setName(const QString& name);
  // A redacted tile shows no character, only the tile.
  void setRedacted(bool redacted);

  const QImage& image() const { return image_; }
  // The character the placeholder shows; empty with an image, an empty name or when redacted.
  QString placeholderText() const;

  QSize sizeHint() const override { return {kSide, kSide}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  QString name_;
  bool redacted_ = false;
};

namespace OurAppCardBackground {

inline constexpr double kCornerRadius = 18;

// The strengths that differ between a dark and a light appearance.
struct Look {
  double glowOpacity;
  double washOpacity;  // the tint in place of a missing glow
  double borderOpacity;
  double shadowOpacity;
  bool operator==(const Look&) const = default;
};
Look look(bool dark);
// A window background darker than mid-grey.
bool isDark(const QPalette& palette);

// Paints the card's background into `rect`.
void paint(QPainter& painter, const QRectF& rect, const std::optional<QImage>& glow, const QColor& tint,
           const QPalette& palette, bool dark);

}  // namespace OurAppCardBackground
