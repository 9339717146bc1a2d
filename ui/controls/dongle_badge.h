#pragma once
// The round mark of a receiver dongle: the badge of the feed its role serves, or, for a dongle
// without a job, a grey question mark (a sleeping moon when it is a spare) on a grey circle.

#include <QtWidgets/QWidget>

#include <optional>
#include <string_view>

#include "model/feed.h"
#include "model/records/dongle.h"

class QelDongleBadge : public QWidget {
  Q_OBJECT

 public:
  QelDongleBadge(std::optional<QelDongleRole> role, bool isSpare, double size, QWidget* parent = nullptr);

  std::optional<QelDongleRole> role() const { return role_; }
  bool isSpare() const { return isSpare_; }
  double badgeSize() const { return size_; }

  // The feed a role's badge shows; a uat dongle also serves FIS-B but shows uat.
  static QelFeed feed(QelDongleRole role);
  // The symbol of a dongle without a role.
  static std::string_view idleSymbol(bool isSpare) { return isSpare ? "moon.zzz.fill" : "questionmark"; }
  static double idleSymbolPointSize(double size) { return size * 0.4; }
  static constexpr double idleFillOpacity = 0.16;

  static void paint(QPainter& painter, const QRectF& frame, std::optional<QelDongleRole> role, bool isSpare,
                    double size, const QPalette& palette);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QelDongleRole> role_;
  bool isSpare_;
  double size_;
};
