#include "ui/weather/weather_empty_state.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"

// The placeholder's symbol, large and in a faint ink. The control library has no tray; it is
// drawn here in the same 24 × 24 box.
class QelWeatherEmptyState::SymbolView : public QWidget {
 public:
  SymbolView(const std::string& symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) { setFixedSize(44, 44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.45f);
    if (symbol_ != "tray") {
      QelSymbols::paint(painter, symbol_, QRectF(rect()), ink, 1.2);
      return;
    }
    painter.scale(width() / 24.0, height() / 24.0);
    painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tray;
    tray.moveTo(3, 13);
    tray.lineTo(6, 5);
    tray.lineTo(18, 5);
    tray.lineTo(21, 13);
    tray.lineTo(21, 19);
    tray.lineTo(3, 19);
    tray.closeSubpath();
    tray.moveTo(3, 13);
    tray.lineTo(8.5, 13);
    tray.lineTo(9.5, 15.5);
    tray.lineTo(14.5, 15.5);
    tray.lineTo(15.5, 13);
    tray.lineTo(21, 13);
    painter.drawPath(tray);
  }

 private:
  const std::string& symbol_;
};

QelWeatherEmptyState::QelWeatherEmptyState(QWidget* parent)
    : QWidget(parent), symbolView_(new SymbolView(symbol_, this)), title_(new QLabel(this)), description_(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 24);
  layout->setSpacing(8);
  layout->addStretch(1);
  layout->addWidget(symbolView_, 0, Qt::AlignHCenter);
  layout->addSpacing(4);
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(QelTheme::textStyle(15, QFont::Bold));
  title_->setAlignment(Qt::AlignHCenter);
  title_->setWordWrap(true);
  layout->addWidget(title_);
  description_->setTextFormat(Qt::PlainText);
  description_->setFont(QelTheme::textStyle(11, QFont::Normal));
  description_->setForegroundRole(QPalette::PlaceholderText);
  description_->setAlignment(Qt::AlignHCenter);
  description_->setWordWrap(true);
  layout->addWidget(description_);
  layout->addStretch(1);
}

void QelWeatherEmptyState::present(const std::string& symbol, const QString& title, const QString& description) {
  symbol_ = symbol;
  title_->setText(title);
  description_->setText(description);
  symbolView_->update();
}
