#pragma once
// A METAR's flight category as a small capsule: "VFR", "MVFR", "IFR" or "LIFR" in bold white on
// the category's colour, the same in both appearances.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "model/records/fisb_kind.h"

class QelFlightCategoryBadge : public QWidget {
  Q_OBJECT

 public:
  explicit QelFlightCategoryBadge(QelFlightCategory category, QWidget* parent = nullptr);

  void setCategory(QelFlightCategory category);
  QelFlightCategory category() const { return category_; }
  QString text() const;
  static QColor color(QelFlightCategory category);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static QFont font();
  QelFlightCategory category_;
};
