#pragma once
// One symbol image at a fixed size in a colour: a chevron, a selection mark, a warning triangle.
// Decorative: hidden from accessibility.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <string>

#include "ui/theme/theme.h"

class QelSymbolView : public QWidget {
  Q_OBJECT

 public:
  // A colour that follows the appearance (`tint`), or the text colour at `opacity` (no tint).
  QelSymbolView(std::string systemImage, double size, std::optional<QelThemeTint> tint, double opacity = 1.0,
                double weight = 1.3, QWidget* parent = nullptr);

  const std::string& systemImage() const { return systemImage_; }
  QColor color() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string systemImage_;
  double size_;
  std::optional<QelThemeTint> tint_;
  double opacity_;
  double weight_;
};
