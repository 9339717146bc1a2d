#include "ui/controls/track_details.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "common/qt/settings.h"
#include "ui/controls/accessible_factory.h"
#include "ui/controls/spring.h"
#include "ui/controls/symbols.h"
#include "ui/controls/ink_labels.h"
#include "ui/theme/theme.h"

namespace track_details_detail {

constexpr int kGap = 8;  // between the header and the scroll area

QFont headerFont() { return QelTheme::textStyle(11, QFont::DemiBold); }
QFont rowFont() { return QelTheme::textStyle(10, QFont::Normal); }
QFont titleFont() {
  QFont font = QelTheme::captionFont();
  font.setCapitalization(QFont::AllUppercase);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  return font;
}

}  // namespace track_details_detail

// The header row: the whole row is one plain button.
class QelTrackDetails::Header : public QAbstractButton {
 public:
  explicit Header(QWidget* parent) : QAbstractButton(parent) {
    setFont(track_details_detail::headerFont());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Details"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  void setState(bool expanded, int total) {
    if (expanded == expanded_ && total == total_) return;
    const bool folding = expanded != expanded_;
    expanded_ = expanded;
    total_ = total;
    update();
    if (folding && QAccessible::isActive()) {
      QAccessibleValueChangeEvent changed(this, stateText());
      QAccessible::updateAccessibility(&changed);
    }
  }
  // What assistive technology reads as the header's value.
  QString stateText() const { return expanded_ ? tr("Expanded") : tr("Collapsed"); }
  // 0 points right, 1 points down.
  void setTurn(double turn) {
    if (turn == turn_) return;
    turn_ = turn;
    update();
  }
  double turn() const { return turn_; }
  QString totalText() const { return QString::number(total_); }

  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(tr("Details")) + 60, std::max(metrics.height(), 14) + 4);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    const double middle = height() / 2.0;
    // The chevron, 11 points, turned a quarter clockwise (pointing down) while unfolded.
    const double side = 11;
    painter.save();
    painter.translate(side / 2, middle);
    painter.rotate(90 * turn_);
    QelSymbols::paint(painter, "chevron.right", QRectF(-side / 2, -side / 2, side, side),
                      qelInkColor(QelInk::secondary, palette()), 1.6);
    painter.restore();
    double x = side + 6;
    const double baseline = middle + (metrics.ascent() - metrics.descent()) / 2;
    painter.setPen(qelInkColor(QelInk::primary, palette()));
    const QString title = tr("Details");
    painter.drawText(QPointF(x, baseline), title);
    x += metrics.horizontalAdvance(title) + 6;
    painter.setPen(qelInkColor(QelInk::tertiary, palette()));
    painter.drawText(QPointF(x, baseline), totalText());
  }

 private:
  bool expanded_ = false;
  int total_ = 0;
  double turn_ = 0;
};

// The header for assistive technology: one button labelled "Details" whose value says whether
// the block is unfolded.
class QelTrackDetails::HeaderAccessible : public QAccessibleWidget {
 public:
  explicit HeaderAccessible(Header* header) : QAccessibleWidget(header, QAccessible::Button) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return static_cast<const Header*>(widget())->stateText();
    return QAccessibleWidget::text(kind);
  }
  QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
  void doAction(const QString& name) override {
    if (name == pressAction())
      static_cast<Header*>(widget())->click();
    else
      QAccessibleWidget::doAction(name);
  }
};

void QelTrackDetails::installAccessible() {
  qelInstallAccessibleInterface<Header, HeaderAccessible>();
}

// One section: its title above the grid of its rows. Rows are kept when the section shrinks
// (hidden) so that a later report that brings them back costs no new labels.
class QelTrackDetails::SectionGroup : public QWidget {
 public:
  explicit SectionGroup(QWidget* parent) : QWidget(parent), title_(new QelInkLabel(QelInk::secondary, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    title_->setFont(track_details_detail::titleFont());
    title_->setWordWrap(true);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(title_);
    grid_ = new QGridLayout;
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(12);
    grid_->setVerticalSpacing(3);
    grid_->setColumnStretch(1, 1);
    column->addLayout(grid_);
  }

  void setSection(const QelDetailSection& section) {
    title_->setPlainText(qelText(section.title));
    const QFont font = track_details_detail::rowFont();
    for (size_t i = 0; i < section.rows.size(); ++i) {
      if (i == rows_.size()) {
        auto* label = new QelInkLabel(QelInk::secondary, this);
        auto* value = new QelInkLabel(QelInk::primary, this);
        for (QelInkLabel* text : {label, value}) {
          text->setFont(font);
          text->setWordWrap(true);
          text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        value->setSelectable(true);
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        value->setMinimumWidth(1);
        const int row = int(i);
        grid_->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid_->addWidget(value, row, 1, Qt::AlignTop);
        rows_.emplace_back(label, value);
      }
      auto [label, value] = rows_[i];
      label->setPlainText(qelText(section.rows[i].label));
      value->setPlainText(qelText(section.rows[i].value));
      label->setVisible(true);
      value->setVisible(true);
    }
    for (size_t i = section.rows.size(); i < rows_.size(); ++i) {
      rows_[i].first->setVisible(false);
      rows_[i].second->setVisible(false);
    }
  }

  QelInkLabel* title() const { return title_; }

 private:
  QelInkLabel* title_;
  QGridLayout* grid_;
  std::vector<std::pair<QelInkLabel*, QelInkLabel*>> rows_;
};

// The scroll area: as tall as its content, at most 240; while the block folds or unfolds, the
// share of that height the spring has come to.
class QelTrackDetails::Scroll : public QScrollArea {
 public:
  explicit Scroll(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setMaximumHeight(kMaximumScrollHeight);
    viewport()->setAutoFillBackground(false);
  }

  void setReveal(double reveal) {
    if (reveal == reveal_) return;
    reveal_ = reveal;
    updateGeometry();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const QWidget* content = widget();
    if (!content) return 0;
    const int inner = std::max(1, width - verticalScrollBar()->sizeHint().width());
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(inner) : content->sizeHint().height();
    const int full = std::min(wanted, kMaximumScrollHeight);
    return reveal_ >= 1 ? full : int(std::lround(full * reveal_));
  }
  QSize sizeHint() const override {
    const int width = this->width() > 0 ? this->width() : 300;
    return QSize(width, heightForWidth(width));
  }
  QSize minimumSizeHint() const override { return QSize(1, 0); }

 private:
  double reveal_ = 1;
};

QelTrackDetails::QelTrackDetails(QelSettings& settings, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      // The accessible interface is installed before the header exists: naming the header makes
      // Qt create and cache its interface, and a cached one is never asked of the factory again.
      header_((installAccessible(), new Header(this))),
      gap_(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed)),
      scroll_(new Scroll(this)),
      fold_(new QVariantAnimation(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The gap above the scroll area opens and closes with it, so the height moves without a jump.
  column->setSpacing(0);
  column->addWidget(header_);
  column->addItem(gap_);
  column->addWidget(scroll_);
  container_ = new QWidget;
  container_->setObjectName(QStringLiteral("sectionContainer"));
  containerLayout_ = new QVBoxLayout(container_);
  // 4 on the trailing side keeps the values clear of the scroll bar.
  containerLayout_->setContentsMargins(0, 0, 4, 0);
  containerLayout_->setSpacing(10);
  containerLayout_->addStretch(1);
  scroll_->setWidget(container_);
  // The scroll area paints its content's background by default; the card shows through instead.
  container_->setAutoFillBackground(false);
  scroll_->hide();
  fold_->setDuration(kQelFoldSpring.durationMs);
  fold_->setEasingCurve(qelSpringCurve<kQelFoldSpring>());
  connect(fold_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setUnfolded(value.toDouble()); });
  connect(fold_, &QAbstractAnimation::finished, this, [this] { setUnfolded(heading_ ? 1 : 0); });
  connect(header_, &QAbstractButton::clicked, this, &QelTrackDetails::toggle);
  // Every block of the key follows the setting, whoever wrote it, on the spring.
  connect(&settings_, &QelSettings::valueChanged, this, [this](const QString& key) {
    if (key == storageKey_) applyFoldState(true);
  });
}

QelTrackDetails::~QelTrackDetails() = default;

QAbstractButton* QelTrackDetails::headerButton() const { return header_; }
QScrollArea* QelTrackDetails::scrollArea() const { return scroll_; }

int QelTrackDetails::rowTotal(const std::vector<QelDetailSection>& sections) {
  int total = 0;
  for (const QelDetailSection& section : sections) total += int(section.rows.size());
  return total;
}

void QelTrackDetails::setContent(std::vector<QelDetailSection> sections, const QString& storageKey) {
  storageKey_ = storageKey;
  if (sections != sections_) {
    sections_ = std::move(sections);
    rowTotal_ = rowTotal(sections_);
  }
  applyFoldState(false);
}

bool QelTrackDetails::isExpanded() const {
  return !storageKey_.isEmpty() && settings_.boolValue(storageKey_, false);
}

void QelTrackDetails::toggle() {
  if (storageKey_.isEmpty()) return;
  // Stored at once; every block of the key (this one included) follows the change notice.
  settings_.setBool(storageKey_, !isExpanded());
}

void QelTrackDetails::applyFoldState(bool animated) {
  const bool expanded = isExpanded();
  header_->setState(expanded, rowTotal_);
  if (expanded) buildSections();
  // Already there, or on the way there: a new report does not restart the spring.
  if (expanded == heading_) return;
  heading_ = expanded;
  fold_->stop();
  if (animated && isVisible()) {
    fold_->setStartValue(unfolded_);
    fold_->setEndValue(expanded ? 1.0 : 0.0);
    fold_->start();
    setUnfolded(unfolded_);
  } else {
    setUnfolded(expanded ? 1 : 0);
  }
}

void QelTrackDetails::setUnfolded(double unfolded) {
  // The spring overshoots its rest by a hair; nothing shows more than all of itself.
  unfolded = std::clamp(unfolded, 0.0, 1.0);
  const bool atRest = fold_->state() != QAbstractAnimation::Running;
  unfolded_ = unfolded;
  header_->setTurn(unfolded);
  gap_->changeSize(0, int(std::lround(track_details_detail::kGap * unfolded)), QSizePolicy::Minimum,
                   QSizePolicy::Fixed);
  scroll_->setReveal(unfolded);
  // The scroll area shows from the start of an unfolding to the end of a folding.
  scroll_->setVisible(heading_ || !atRest);
  if (unfolded > 0 && unfolded < 1 && !atRest) {
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(scroll_->graphicsEffect());
    if (!fade) {
      fade = new QGraphicsOpacityEffect(scroll_);
      scroll_->setGraphicsEffect(fade);
    }
    fade->setOpacity(unfolded);
  } else if (scroll_->graphicsEffect()) {
    scroll_->setGraphicsEffect(nullptr);
  }
  layout()->invalidate();
  updateGeometry();
  Q_EMIT heightChanged();
}

void QelTrackDetails::buildSections() {
  if (builtValid_ && built_ == sections_) return;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i == groups_.size()) {
      auto* group = new SectionGroup(container_);
      containerLayout_->insertWidget(int(i), group);
      groups_.push_back(group);
    }
    groups_[i]->setSection(sections_[i]);
    groups_[i]->setVisible(true);
  }
  for (size_t i = sections_.size(); i < groups_.size(); ++i) groups_[i]->setVisible(false);
  built_ = sections_;
  builtValid_ = true;
}
