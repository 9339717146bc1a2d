/*
 * Shows a fold-out list of detail sections whose open state lives in the settings, not in the
 * widget. A click on the toggle only writes the opposite value under the storage key; the
 * settings' change signal then calls follow(), which turns the chevron, shows or hides the scroll
 * area and reports the change. Blocks built with the same key and settings object therefore open
 * and close together. The labels are built once, in the constructor.
 */
#include "ui/messages/message_details_block.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "common/qt/settings.h"
#include "ui/messages/message_symbols.h"
#include "ui/theme/theme.h"

namespace message_details_block_detail {

// "Details" with its count and a chevron turned down while open.
class Toggle final : public QAbstractButton {
 public:
  Toggle(int count, QWidget* parent) : QAbstractButton(parent), count_(count) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Details"));
    setFont(QelTheme::textStyle(12, QFont::DemiBold));
  }
  void setOpen(bool open) {
    // The open state changes only the chevron's angle, not the size, so a repaint is enough.
    open_ = open;
    setAccessibleDescription(open ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    update();
  }
  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    // The 18 pixels are the chevron's column; paintEvent() starts the text at the same offset, so
    // the two must change together.
    return QSize(18 + metrics.horizontalAdvance(label()), metrics.height() + 4);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.save();
    // The origin moves to the chevron's centre so that the quarter turn spins it in place. Its box
    // reaches from x 1 to 11, clear of the text at 18.
    painter.translate(6, height() / 2.0);
    if (open_) painter.rotate(90);
    QelMessageSymbols::paint(painter, "chevron.right", QRectF(-5, -5, 10, 10), palette().color(QPalette::PlaceholderText), 1.6);
    painter.restore();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label());
  }

 private:
  QString label() const { return QStringLiteral("Details  ") + QString::number(count_); }
  int count_;
  bool open_ = false;
};

QLabel* plainLabel(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  // Without this QLabel guesses the format, and a text that looks like markup would be rendered as
  // such.
  label->setTextFormat(Qt::PlainText);
  label->setFont(QelTheme::textStyle(11, QFont::Normal));
  return label;
}

}  // namespace message_details_block_detail

QelMessageDetailsBlock::QelMessageDetailsBlock(std::vector<QelDetailSection> sections, QString storageKey,
                                               QelSettings& settings, QWidget* parent)
    : QWidget(parent),
      key_(std::move(storageKey)),
      settings_(settings),
      toggle_(new message_details_block_detail::Toggle(int(sections.size()), this)),
      content_(new QScrollArea(this)) {
  using message_details_block_detail::plainLabel;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(toggle_, 0, Qt::AlignLeft);

  auto* grid = new QWidget;
  auto* rows = new QGridLayout(grid);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setHorizontalSpacing(10);
  rows->setVerticalSpacing(2);
  int line = 0;
  for (const auto& section : sections) {
    QLabel* title = plainLabel(section.title, grid);
    title->setFont(QelTheme::textStyle(11, QFont::DemiBold));
    rows->addWidget(title, line++, 0, 1, 2);
    for (const auto& row : section.rows) {
      QLabel* label = plainLabel(row.label, grid);
      label->setForegroundRole(QPalette::PlaceholderText);
      QLabel* value = plainLabel(row.value, grid);
      value->setWordWrap(true);
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      rows->addWidget(label, line, 0, Qt::AlignTop);
      rows->addWidget(value, line++, 1);
    }
  }
  // Spare width goes to the values; the label column stays as narrow as its labels allow.
  rows->setColumnStretch(1, 1);
  content_->setWidget(grid);
  // The rows lie on the row's own background (setWidget asks the widget to fill its own).
  grid->setAutoFillBackground(false);
  content_->viewport()->setAutoFillBackground(false);
  content_->setWidgetResizable(true);
  content_->setFrameShape(QFrame::NoFrame);
  content_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_->setMaximumHeight(kMaximumHeight);
  column->addWidget(content_);

  connect(toggle_, &QAbstractButton::clicked, this, [this] { settings_.setBool(key_, !isExpanded()); });
  connect(&settings_, &QelSettings::valueChanged, this, [this](const QString& key) {
    if (key == key_) follow();
  });
  // Takes on the stored state at once, as no change signal comes for a value already set.
  follow();
}

bool QelMessageDetailsBlock::isExpanded() const { return settings_.boolValue(key_, false); }

void QelMessageDetailsBlock::follow() {
  const bool open = isExpanded();
  static_cast<message_details_block_detail::Toggle*>(toggle_)->setOpen(open);
  // Must be read before setHidden(), after which the two always agree. It asks isHidden() and not
  // isVisible(), which is also false when merely a parent is hidden.
  const bool changed = content_->isHidden() == open;
  content_->setHidden(!open);
  // Rows 100 high get exactly 100; rows 400 high get 240 and scroll.
  if (open) content_->setFixedHeight(std::min(content_->widget()->sizeHint().height(), kMaximumHeight));
  if (!changed) return;
  updateGeometry();
  Q_EMIT expandedChanged();
}
