#pragma once
// Draws the traffic list's rows (QelTrafficModel): a section's heading, or a track's row with its
// kind badge, its title line (name, emergency capsule, owner, message marker), its detail line and,
// at the right, its distance and age. A selected row lies on a faint amber rounded rectangle; an
// inactive one is drawn at 70 % opacity. Every text is drawn as plain text, elided at the end
// when it does not fit (the emergency capsule never is).
//
// Main thread only.

#include <QtGui/QFont>
#include <QtWidgets/QStyledItemDelegate>

class QPainter;
class QPalette;
struct QelTrafficRow;

class QelTrafficRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // Space around a row's content: the list row's insets, then the row's own padding.
  static constexpr double kInsetVertical = 6;
  static constexpr double kInsetHorizontal = 16;
  static constexpr double kPaddingVertical = 2;
  static constexpr double kPaddingHorizontal = 8;
  // The selection fill reaches this far beyond the padded row.
  static constexpr double kSelectionOutset = 4;
  static constexpr double kSelectionRadius = 12;
  static constexpr double kSelectionOpacity = 0.14;

  explicit QelTrafficRowDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Paints one track row into `rect` (the whole item) in the appearance of `palette`.
  void paintRow(QPainter& painter, const QRectF& rect, const QelTrafficRow& row,
                const QPalette& palette) const;
  void paintHeading(QPainter& painter, const QRectF& rect, const QString& title,
                    const QPalette& palette) const;

  int rowHeight() const;
  int headingHeight() const;

 private:
  QFont name_;
  QFont detail_;
  QFont detailBold_;
  QFont caption_;
  QFont tag_;
  QFont distance_;
  QFont age_;
  QFont heading_;
  mutable int rowHeight_ = 0;  // worked out once from the fonts
};
