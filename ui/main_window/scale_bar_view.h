#pragma once
// The scale bar as a widget: it shows QelMapScaleBar's capsule for the window's camera and the
// world's projection, and resizes itself to the capsule.

#include <QtWidgets/QWidget>

#include "common/mercator_projection.h"
#include "map/map_camera.h"
#include "map/scale_bar.h"

class QelScaleBarView : public QWidget {
  Q_OBJECT

 public:
  explicit QelScaleBarView(double maxBarWidth, QWidget* parent = nullptr);

  void setCamera(const QelMapCamera& camera);
  void setProjection(const QelMercatorProjection& projection);
  const QelMapScaleBar::Measure& measure() const { return measure_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void remeasure();
  QFont labelFont() const;

  QelMapScaleBar bar_;
  QelMapScaleBar::Measure measure_;
};
