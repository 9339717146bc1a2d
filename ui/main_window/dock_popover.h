#pragma once
// A panel that floats inside the window over the map, anchored to the dock entry that opened it:
// above the entry, centred on it as far as the window allows, on a rounded glass surface. Like a
// popover it goes away when the user presses anywhere outside it (the anchor itself excepted, so
// pressing the open entry again leaves it open); it only says so through dismissed(): whoever
// opened it decides whether it closes.
//
// Main thread only.

#include <QtCore/QPointer>
#include <QtCore/QSize>

#include "ui/controls/glass_surface.h"

class QelDockPopover : public QelGlassSurface {
  Q_OBJECT

 public:
  static constexpr int kGap = 8;          // between the popover and the top of its anchor
  static constexpr int kMargin = 14;      // kept free at the window's edges
  static constexpr double kCornerRadius = 18;

  // Takes `content` into itself and floats in `host` above `anchor` (a widget inside `host`).
  QelDockPopover(QWidget* content, QWidget* anchor, QWidget* host);
  ~QelDockPopover() override;

  QWidget* content() const { return content_; }
  QWidget* anchor() const { return anchor_; }

  // The popover's frame in the host for a wanted size: above the anchor's frame (both in host
  // coordinates), centred on it, kept inside the host's margins and shrunk to the room there is.
  static QRect placement(const QRect& anchor, const QSize& host, const QSize& wanted, const QSize& minimum);

  // Places itself again (the host or the anchor moved or changed size).
  void reposition();

 Q_SIGNALS:
  // A press outside the popover and its anchor.
  void dismissed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* content_;
  QPointer<QWidget> anchor_;
  QPointer<QWidget> host_;
};
