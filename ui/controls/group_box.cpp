/*
 * Stacks rows on a faint rounded box, draws the lines between them and frames such content with a
 * title and a footnote. The box paints in layers: its own fill first, then the rows as child
 * widgets, then a border widget that has to stay the topmost child. Resizing refits the border and
 * the clipping mask, and each new child sends the border back to the top. A section only arranges
 * the widgets it is given, so its content need not be a box.
 */
#include "ui/controls/group_box.h"

#include <QtCore/QChildEvent>
#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_text.h"

namespace group_box_detail {

// The hairline lies over the rows, so a pressed row's highlight never covers it.
class Border : public QWidget {
 public:
  explicit Border(QWidget* parent) : QWidget(parent) {
    // The border covers the whole box, so without this it would take the clicks meant for the
    // rows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the stroke is 0.25: the path moves in by that much and its radius drops to 9.75, so the
    // stroke's outer edge follows the fill's rounded corner.
    const double half = QelGroupBox::strokeWidth / 2;
    QPen pen(QelSettingsFonts::primary(palette(), QelGroupBox::strokeOpacity), QelGroupBox::strokeWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), QelGroupBox::cornerRadius - half,
                         QelGroupBox::cornerRadius - half);
    painter.drawPath(inner);
  }
};

// The rows stacked at the top of the box, each at its preferred height. Qt's own top alignment
// would give rows whose height follows their width (wrapping text) no more than their size hint,
// so a text that wraps to one more line in a narrow window squeezed the rows above it.
class TopColumn : public QVBoxLayout {
 public:
  using QVBoxLayout::QVBoxLayout;

  void setGeometry(const QRect& rect) override {
    QRect top = rect;
    // When something in the column wants to grow vertically, it gets the full rectangle. Otherwise
    // the column stops at the height its rows need at this width: rows needing 120 in a box 300
    // high get 120, and the other 180 stays empty below them. In a box only 100 high they get 100.
    if (!(expandingDirections() & Qt::Vertical)) {
      const int wanted = hasHeightForWidth() ? heightForWidth(rect.width()) : sizeHint().height();
      top.setHeight(std::min(rect.height(), wanted));
    }
    QVBoxLayout::setGeometry(top);
  }
};

}  // namespace group_box_detail

QelGroupBox::QelGroupBox(QWidget* parent) : QWidget(parent), layout_(new group_box_detail::TopColumn(this)) {
  border_ = new group_box_detail::Border(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void QelGroupBox::addWidget(QWidget* row) { layout_->addWidget(row); }

QPainterPath QelGroupBox::outline(const QRectF& rect) {
  QPainterPath path;
  // The radius shrinks with a small box: at 12 high it is 6 instead of 10.
  const double radius = std::min({cornerRadius, rect.width() / 2, rect.height() / 2});
  path.addRoundedRect(rect, radius, radius);
  return path;
}

void QelGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(outline(QRectF(rect())), QelSettingsFonts::primary(palette(), fillOpacity));
}

void QelGroupBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The border is not in the layout, so nothing else gives it the box's size.
  border_->setGeometry(rect());
  border_->raise();
  // Rows are clipped to the rounded box (a pressed first or last row keeps the corners).
  setMask(QRegion(outline(QRectF(rect())).toFillPolygon().toPolygon()));
}

void QelGroupBox::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  // A new child is stacked above its siblings and would cover the hairline. border_ is still null
  // while the constructor makes the layout and the border itself, hence the check.
  if (event->added() && border_ && event->child() != border_) border_->raise();
}

QelGroupDivider::QelGroupDivider(double inset, QWidget* parent) : QWidget(parent), inset_(inset) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The width leaves at least 16 of visible line after the inset, so an inset of 14 asks for 30. The
// height of 1 is binding through the Fixed policy.
QSize QelGroupDivider::sizeHint() const { return QSize(int(inset_) + 16, 1); }

QColor QelGroupDivider::lineColor(const QPalette& palette) { return QelSettingsFonts::primary(palette, 0.12); }

void QelGroupDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The line runs from the inset to the right edge: 286 long in a divider 300 wide with an inset
  // of 14. A divider narrower than its inset draws nothing.
  painter.fillRect(QRectF(inset_, 0, std::max(0.0, width() - inset_), height()), lineColor(palette()));
}

QelGroupSection::QelGroupSection(std::optional<QString> title, std::optional<QString> footer, QWidget* content,
                                 QWidget* accessory, QWidget* parent)
    : QWidget(parent), content_(content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(int(spacing));
  if (title) {
    header_ = new QWidget(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(int(sideInset), 0, int(sideInset), 0);
    title_ = new QelSettingsText(QLocale().toUpper(*title), QelSettingsFonts::sectionTitle(),
                                 QelSettingsText::Tone::secondary, header_);
    title_->setObjectName(QStringLiteral("titleText"));
    title_->setLetterSpacing(titleTracking);
    title_->setWrapping(false);
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The capitals are for the eye only; assistive technology gets the title as it was passed in.
    title_->setAccessibleName(*title);
    row->addWidget(title_, 0, Qt::AlignBottom);
    // The fixed 8 keeps the title and accessory apart even when the stretch after it has shrunk to
    // nothing.
    row->addSpacing(8);
    row->addStretch(1);
    if (accessory) row->addWidget(accessory, 0, Qt::AlignBottom);
    layout->addWidget(header_);
  } else if (accessory) {
    // No header row means no accessory either.
    accessory->setParent(this);
    // Showing a widget also shows its children unless they were hidden explicitly, so without this
    // the accessory would turn up outside any layout.
    accessory->hide();
  }
  if (content) layout->addWidget(content);
  if (footer) {
    footer_ = new QelSettingsText(*footer, QelSettingsFonts::footnote(), QelSettingsText::Tone::secondary, this);
    auto* inset = new QHBoxLayout;
    inset->setContentsMargins(int(sideInset), 0, int(sideInset), 0);
    inset->addWidget(footer_);
    layout->addLayout(inset);
  }
}
