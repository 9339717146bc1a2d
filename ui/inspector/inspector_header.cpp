/*
 * Lays out the header and hands each setter on to the widget that shows its value. The summary
 * items and the age line live in SummaryLine, which joins them for the tooltip, measures them and
 * paints them item by item. A setter given what is already shown returns at once, so it costs
 * neither layout nor paint. wholeWidth of the header builds on that of SummaryLine, which retraces
 * the steps of paintEvent: a change to the spacing or order in one has to be made in the other
 * too.
 */
#include "ui/inspector/inspector_header.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include "ui/controls/close_button.h"
#include "ui/controls/status_dot.h"
#include "ui/controls/ink_labels.h"
#include "ui/theme/theme.h"

namespace inspector_header_detail {

constexpr double kItemSpacing = 6;
constexpr double kDotSize = 7;
constexpr double kDotSpacing = 4;

QelInk inkOf(QelSummaryItem::Style style) {
  switch (style) {
    case QelSummaryItem::Style::secondary: return QelInk::secondary;
    case QelSummaryItem::Style::emergency: return QelInk::emergency;
    case QelSummaryItem::Style::tertiary: return QelInk::tertiary;
  }
  return QelInk::secondary;
}

}  // namespace inspector_header_detail

// One line of items in their inks, left to right, 6 apart; what does not fit is cut with an
// ellipsis. Painting the words itself keeps every one of them plain text.
class QelInspectorHeader::SummaryLine : public QWidget {
 public:
  explicit SummaryLine(QWidget* parent) : QWidget(parent) {
    setFont(QelTheme::subheadlineDigitsFont());
    // The text claims no width, so a long summary is cut instead of widening the header; the 200
    // in sizeHint does not count.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(1);
  }

  void setItems(std::vector<QelSummaryItem> items) {
    if (items == items_) return;
    items_ = std::move(items);
    refreshToolTip();
    changed();
  }
  void setAge(std::optional<QelAgeLine> age) {
    if (age == age_) return;
    age_ = std::move(age);
    refreshToolTip();
    changed();
  }
  const std::vector<QelSummaryItem>& items() const { return items_; }
  const std::optional<QelAgeLine>& age() const { return age_; }

  QString text() const {
    QStringList parts;
    for (const QelSummaryItem& item : items_) parts << qelText(item.text);
    if (age_) parts << qelText(age_->text);
    return parts.join(QLatin1Char(' '));
  }

  QSize sizeHint() const override { return QSize(200, QFontMetrics(font()).height() + 2); }

  // The width the whole line takes, drawn as paintEvent draws it with nothing cut.
  int wholeWidth() const {
    using namespace inspector_header_detail;
    const QFontMetricsF metrics(font());
    double x = 0;
    // Each item brings the gap after it. Items 50 and 30 wide come to 50 + 6 + 30 + 6 = 92; with
    // no age the last gap is taken off for 86, and with an age text of 40 the dot and its gaps add
    // 13 for 145 in all. Rounding up and one more pixel keep a fraction from cutting the last
    // word.
    for (const QelSummaryItem& item : items_) x += metrics.horizontalAdvance(qelText(item.text)) + kItemSpacing;
    if (age_) x += kDotSize + 2 + kDotSpacing + metrics.horizontalAdvance(qelText(age_->text));
    else if (x > 0) x -= kItemSpacing;
    return int(std::ceil(x)) + 1;
  }
  QSize minimumSizeHint() const override { return QSize(1, sizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    using namespace inspector_header_detail;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    // Centres ascent and descent in the height: with height 20, ascent 12 and descent 4 the
    // baseline is at 14 and the text spans 2 to 18.
    const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    double x = 0;
    const double right = width();
    // Returns false once the line is full.
    const auto drawText = [&](const QString& text, QelInk ink) {
      if (x >= right) return false;
      const double advance = metrics.horizontalAdvance(text);
      painter.setPen(qelInkColor(ink, palette()));
      if (x + advance > right) {
        painter.drawText(QPointF(x, baseline), metrics.elidedText(text, Qt::ElideRight, right - x));
        // A cut item ends the line: the false result stops the loop below before later items or
        // the age are drawn.
        x = right;
        return false;
      }
      painter.drawText(QPointF(x, baseline), text);
      x += advance + kItemSpacing;
      return true;
    };
    for (const QelSummaryItem& item : items_)
      if (!drawText(qelText(item.text), inkOf(item.style))) return;
    // With no more room than the dot's own width, dot and age are both left out; with more, the
    // age text may still be cut.
    if (!age_ || x + kDotSize >= right) return;
    const QColor dot = qelInkColor(age_->isCurrent ? QelInk::live : QelInk::quiet, palette());
    QelStatusDot::paint(painter, QPointF(x + kDotSize / 2 + 1, height() / 2.0), dot, kDotSize, palette());
    x += kDotSize + 2 + kDotSpacing;
    drawText(qelText(age_->text), QelInk::secondary);
  }

 private:
  void refreshToolTip() { setToolTip(qelPlainToolTip(text())); }
  // A line that needs another width has the card column measure it again.
  void changed() {
    // wholeWidth is at least 1 and shownWholeWidth_ starts at 0, so the first change is sure to
    // reach the layout; after that, a text of equal width costs only a repaint.
    if (const int whole = wholeWidth(); whole != shownWholeWidth_) {
      shownWholeWidth_ = whole;
      updateGeometry();
    }
    update();
  }

  std::vector<QelSummaryItem> items_;
  std::optional<QelAgeLine> age_;
  int shownWholeWidth_ = 0;
};

QelInspectorHeader::QelInspectorHeader(QWidget* parent)
    : QWidget(parent),
      badge_(new QelKindBadge(QelKindBadge::Options{}, this)),
      name_(new QelInkLabel(QelInk::primary, this)),
      summary_(new SummaryLine(this)),
      close_(new QelCloseButton(this)) {
  close_->setObjectName(QStringLiteral("closeButton"));
  name_->setObjectName(QStringLiteral("nameLabel"));
  summary_->setObjectName(QStringLiteral("summaryLine"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(badge_, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  name_->setFont(QelTheme::titleFont());
  name_->setSelectable(true);
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  name_->setMinimumWidth(1);
  titles->addWidget(name_);
  titles->addWidget(summary_);
  row->addLayout(titles, 1);
  row->addSpacing(4);
  row->addWidget(close_, 0, Qt::AlignVCenter);
  connect(close_, &QAbstractButton::clicked, this, &QelInspectorHeader::closeRequested);
}

void QelInspectorHeader::setBadge(const QelKindBadge::Options& options) {
  if (options == badge_->options()) return;
  badge_->setOptions(options);
}

void QelInspectorHeader::setName(const QString& name) {
  if (name == name_->text()) return;
  name_->setPlainText(name);
  // The label may be narrower than the name, so the tooltip carries all of it.
  name_->setToolTip(qelPlainToolTip(name));
}

void QelInspectorHeader::setSummary(std::vector<QelSummaryItem> items) { summary_->setItems(std::move(items)); }
void QelInspectorHeader::setAgeLine(std::optional<QelAgeLine> age) { summary_->setAge(std::move(age)); }
const std::vector<QelSummaryItem>& QelInspectorHeader::summary() const { return summary_->items(); }
const std::optional<QelAgeLine>& QelInspectorHeader::ageLine() const { return summary_->age(); }
QString QelInspectorHeader::summaryText() const { return summary_->text(); }

int QelInspectorHeader::wholeWidth() const {
  // The name and the summary take no width of their own in the row's hint (they give way to the
  // badge and the close button): the row's hint is all the rest.
  const int name = QFontMetrics(name_->font()).horizontalAdvance(name_->text()) + 2 * name_->margin() + 2;
  // The name stands over the summary, so the wider of the two counts: a hint of 100, a name of 140
  // and a line of 180 give 280.
  return layout()->sizeHint().width() + std::max(name, summary_->wholeWidth());
}
