#include "ui/main_window/layers_source_row.h"

#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>

#include "ui/controls/source_badge.h"
#include "ui/controls/switch_toggle.h"
#include "ui/main_window/layers_secondary_label.h"

namespace layers_source_row_detail {

// A hairline in the text colour, painted each time so that it follows the appearance.
class Divider : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.12);
    painter.fillRect(rect(), ink);
  }
};

}  // namespace layers_source_row_detail

QelLayersSwitch::QelLayersSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QelLayersSwitch::paintEvent(QPaintEvent*) {
  // No fading of its own while disabled, nor a focus ring: the row fades while the source cannot be
  // switched.
  QPainter painter(this);
  QelSwitchToggle::paint(painter, QRectF(rect()), isChecked(), palette(), false);
}

QelLayersSourceRow::QelLayersSourceRow(const QelNetworkConfig& config, bool isOn, bool isActive, bool divider,
                                       QWidget* parent)
    : QWidget(parent), id_(config.id), opacity_(isActive ? 1.0 : kInactiveOpacity) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* content = new QWidget(this);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(10);
  row->addWidget(new QelSourceBadge(config.type, false, 28, content), 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout();
  texts->setSpacing(1);
  const QString shortTitle = QString::fromUtf8(qelNetworkConfigTypeShortTitle(config.type).data(),
                                               qsizetype(qelNetworkConfigTypeShortTitle(config.type).size()));
  auto* title = new QLabel(shortTitle, content);
  QFont titleFont = font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 0.92);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  title->setTextFormat(Qt::PlainText);
  // The name is the user's own text: shown as it is, on one line.
  auto* name = new QelLayersSecondaryLabel(QString(), content);
  QFont nameFont = font();
  nameFont.setPointSizeF(nameFont.pointSizeF() * 0.85);
  name->setFont(nameFont);
  const QString fullName = QString::fromStdString(config.name);
  name->setText(QFontMetrics(nameFont).elidedText(fullName, Qt::ElideRight, 200));
  name->setToolTip(fullName.toHtmlEscaped());
  texts->addWidget(title);
  texts->addWidget(name);
  row->addLayout(texts, 1);

  switch_ = new QelLayersSwitch(content);
  switch_->setObjectName(QStringLiteral("toggle"));
  // A source that is off shows nothing, whatever its layer's stored choice: its switch shows off.
  switch_->setChecked(isOn && isActive);
  switch_->setEnabled(isActive);
  switch_->setAccessibleName(shortTitle + QStringLiteral(", ") + fullName);
  row->addWidget(switch_, 0, Qt::AlignVCenter);
  column->addWidget(content);
  if (!isActive) {
    auto* faded = new QGraphicsOpacityEffect(content);
    faded->setOpacity(kInactiveOpacity);
    content->setGraphicsEffect(faded);
  }

  if (divider) {
    auto* line = new layers_source_row_detail::Divider(this);
    line->setFixedHeight(1);
    auto* inset = new QHBoxLayout();
    inset->setContentsMargins(kDividerInset, 0, 0, 0);
    inset->addWidget(line);
    column->addLayout(inset);
    divider_ = line;
  }

  connect(switch_, &QAbstractButton::toggled, this, [this](bool on) { Q_EMIT switched(id_, on); });
}
