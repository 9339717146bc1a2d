#pragma once
// The round icon of a configured source, by its type: the feed badge of a receiver type, or the
// internet-marked kind badge of what an internet type reports.

#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <optional>
#include <variant>

#include "model/feed.h"
#include "model/source_type.h"
#include "ui/controls/kind_badge.h"

class QPainter;
class QPalette;

class QelSourceBadge : public QWidget {
  Q_OBJECT

 public:
  QelSourceBadge(QelNetworkConfigType type, bool isQuiet, double size, QWidget* parent = nullptr);

  QelNetworkConfigType type() const { return type_; }
  bool isQuiet() const { return isQuiet_; }
  double badgeSize() const { return size_; }

  QRectF square() const;  // where the square sits in the widget
  QSize sizeHint() const override;

  // What the badge shows: the feed badge of a receiver type, or a kind badge for an internet type.
  using Choice = std::variant<QelFeed, QelKindBadge::Options>;
  static Choice choice(QelNetworkConfigType type, bool isQuiet, double size);

  // Paints the badge of side `size` centred in `frame`.
  static void paint(QPainter& painter, const QRectF& frame, QelNetworkConfigType type, bool isQuiet,
                    double size, const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QelNetworkConfigType type_;
  bool isQuiet_;
  double size_;
};
