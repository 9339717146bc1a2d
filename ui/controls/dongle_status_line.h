#pragma once
// A dongle's health at a glance: a 7-point status dot (green good, orange caution or unassigned,
// red bad, grey idle) before a short secondary caption of at most `lineLimit` lines.

#include <QtWidgets/QWidget>

#include "model/records/dongle.h"

class QelSettingsText;
class QelStatusDot;

class QelDongleStatusLine : public QWidget {
  Q_OBJECT

 public:
  QelDongleStatusLine(QelDongleHealth health, const QString& text, int lineLimit, QWidget* parent = nullptr);

  QelDongleHealth health() const { return health_; }
  QelSettingsText* text() const { return text_; }

  static QColor healthColor(QelDongleHealth health, const QPalette& palette);
  static constexpr double dotSize = 7;
  static constexpr double spacing = 5;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QelDongleHealth health_;
  QelStatusDot* dot_;
  QelSettingsText* text_;
};
