#pragma once
// A capsule naming one configured source, with its connection state told by a 6-point dot alone:
// red while retrying or unavailable, orange while paused or connecting, green when connected and
// grey when off. An "off" chip is also dimmed: secondary text on a neutral 0.05 fill instead of
// the chip's own tint at 0.15. The chip always takes its full size.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "sources/source_status.h"

class QelFeedChip : public QWidget {
  Q_OBJECT

 public:
  QelFeedChip(const QString& name, QColor color, QelSourceStatus status, QWidget* parent = nullptr);

  const QString& name() const { return name_; }
  QColor color() const { return color_; }
  const QelSourceStatus& status() const { return status_; }
  void setStatus(QelSourceStatus status);

  static QColor dotColor(const QelSourceStatus& status, const QPalette& palette);
  static QColor textColor(const QelSourceStatus& status, const QPalette& palette);
  static QColor fillColor(const QelSourceStatus& status, const QColor& color, const QPalette& palette);
  static QFont font();

  static constexpr double dotSize = 6;
  static constexpr double spacing = 5;
  static constexpr double horizontalInset = 9;
  static constexpr double verticalInset = 5;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  QColor color_;
  QelSourceStatus status_;
};
