#pragma once
// The vertical capsule of icon buttons that floats over the map (the location and zoom controls):
// a glass capsule holding its content top to bottom without spacing. QelClusterButton is one
// 32-point symbol button of it, with its title as tooltip and accessible name;
// QelClusterDivider is the short line between two buttons.

#include <QtWidgets/QAbstractButton>

#include <string>

#include "ui/controls/glass_surface.h"

class QVBoxLayout;
class QelPressFeedback;

class QelControlCluster : public QelGlassSurface {
  Q_OBJECT

 public:
  explicit QelControlCluster(QWidget* parent = nullptr);
  // Appends a widget, centred horizontally.
  void addWidget(QWidget* widget);

 private:
  QVBoxLayout* layout_;
};

class QelClusterButton : public QAbstractButton {
  Q_OBJECT

 public:
  QelClusterButton(const QString& title, std::string systemImage, QWidget* parent = nullptr);

  const std::string& systemImage() const { return systemImage_; }
  QSize sizeHint() const override { return QSize(32, 32); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string systemImage_;
  QelPressFeedback* feedback_;
};

class QelClusterDivider : public QWidget {
  Q_OBJECT

 public:
  // `maxWidth` in points (the map window uses 19.2).
  explicit QelClusterDivider(double maxWidth, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double maxWidth_;
};
