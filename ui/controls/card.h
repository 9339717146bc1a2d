#pragma once
// A padded glass card: its content top to bottom, leading-aligned, 12 points apart, 16 points in
// from every edge, on a rounded glass surface (corner radius 22).

#include "ui/controls/glass_surface.h"

class QVBoxLayout;

class QelCard : public QelGlassSurface {
  Q_OBJECT

 public:
  explicit QelCard(QWidget* parent = nullptr);
  void addWidget(QWidget* widget);
  void addLayout(QLayout* layout);
  QVBoxLayout* contentLayout() const { return layout_; }

 private:
  QVBoxLayout* layout_;
};
