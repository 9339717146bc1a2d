#pragma once
// The round icon of a receiver feed: the kind badge of what the feed tracks, or for FIS-B and the
// two datalink feeds, which have no track kind of their own to show, the feed's symbol on a
// circle of its colour.

#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <optional>
#include <string_view>

#include "model/feed.h"
#include "ui/controls/kind_badge.h"

class QPainter;
class QPalette;

// The symbol of a feed's own badge: "cloud.sun.rain.fill" for FIS-B, "text.bubble" for ACARS and
// VDL2; nothing for the feeds that show a kind badge.
std::optional<std::string_view> qelFeedSymbolName(QelFeed feed);

class QelFeedBadge : public QWidget {
  Q_OBJECT

 public:
  QelFeedBadge(QelFeed feed, bool isQuiet, double size, QWidget* parent = nullptr);

  QelFeed feed() const { return feed_; }
  bool isQuiet() const { return isQuiet_; }
  double badgeSize() const { return size_; }

  QRectF square() const;  // where the square sits in the widget
  QSize sizeHint() const override;

  // The kind badge that stands for the feed, or nothing when the feed draws its symbol badge.
  static std::optional<QelKindBadge::Options> kindBadge(QelFeed feed, bool isQuiet, double size);
  // Point size of the symbol in a symbol badge.
  static double symbolPointSize(double size) { return size * 0.42; }

  // Paints the badge of side `size` centred in `frame`.
  static void paint(QPainter& painter, const QRectF& frame, QelFeed feed, bool isQuiet, double size,
                    const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QelFeed feed_;
  bool isQuiet_;
  double size_;
};
