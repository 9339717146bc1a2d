#pragma once
// The header of a message row, the part shown whether the row is open or closed: the direction
// arrow, the sender title, the kind tag on its capsule, the matched-aircraft mark, up to two (open:
// three) lines of summary, the age and the chevron. The list paints the closed rows with it
// directly (thousands of rows, no widget each); an open row's widget shows it as its clickable
// header. All texts are drawn as plain text.
//
// Main thread only.

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <optional>
#include <string>

#include "common/date.h"
#include "model/records/datalink_message.h"
#include "texts/datalink_texts.h"

class QPainter;
class QPalette;

struct QelMessageRowHeader {
  // How the row shows a message.
  struct Options {
    bool hasTrack = false;
    bool isExpanded = false;
    bool isCompact = false;
    bool showsClockTime = false;
    bool showFreeText = true;
    bool revealsText = false;
  };

  std::string symbol;
  bool quietDirection = true;
  QString directionLabel;
  QString title;  // empty in the compact form
  QString kindTag;
  // The kind tag's tooltip: the label's meaning, else the tag.
  QString kindTagHelp;
  bool matched = false;
  QString summary;
  QString time;
  bool expanded = false;

  static QelMessageRowHeader make(const QelDatalinkMessage& message, QelDatalinkCategory category, QelDate now,
                                  const Options& options);

  static QFont titleFont();
  static QFont kindTagFont();
  static QFont summaryFont();
  static QFont timeFont();
  // The height of a header for every width: its lines are fixed, the summary's two or three.
  int height() const;
  void paint(QPainter& painter, const QRect& rect, const QPalette& palette) const;
  // Where the kind tag is drawn in a header drawn in `rect`.
  QRect kindTagRect(const QRect& rect) const;
  // What assistive technology reads for the header: the arrow's label, the title, the kind tag and
  // the matched mark's label, each when shown.
  QString accessibleName() const;
};

// An open row's header: a plain button that draws the header, shows the kind tag's help as its
// tooltip over the tag, and offers the tag's menu.
class QelMessageRowHeaderButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit QelMessageRowHeaderButton(QWidget* parent = nullptr);

  void setHeader(QelMessageRowHeader header);
  const QelMessageRowHeader& header() const { return header_; }
  // Fills the kind tag's context menu; empty (or unset) gives no menu.
  void setMenuFiller(std::function<void(class QMenu&)> filler) { menuFiller_ = std::move(filler); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QelMessageRowHeader header_;
  std::function<void(QMenu&)> menuFiller_;
};
