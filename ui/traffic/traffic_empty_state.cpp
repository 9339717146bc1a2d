#include "ui/traffic/traffic_empty_state.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"

namespace traffic_empty_state_detail {

// The placeholder's symbol, large and in the secondary ink.
class SymbolView : public QWidget {
 public:
  SymbolView(const std::string& symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) {
    setFixedSize(44, 44);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.45f);
    QelSymbols::paint(painter, symbol_, QRectF(rect()), ink, 1.2);
  }

 private:
  const std::string& symbol_;
};

}  // namespace traffic_empty_state_detail

QelTrafficEmptyState::QelTrafficEmptyState(QWidget* parent)
    : QWidget(parent),
      symbolView_(new traffic_empty_state_detail::SymbolView(symbol_, this)),
      title_(new QLabel(this)),
      description_(new QLabel(this)) {
  setObjectName(QStringLiteral("trafficEmptyState"));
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
  present(Kind::noTraffic, QString());
}

QString QelTrafficEmptyState::noTrafficTitle() { return tr("No Traffic Yet"); }

QString QelTrafficEmptyState::noTrafficDescription() {
  return tr(
      "Aircraft, APRS stations, ships, drones and weather balloons appear here as your receiver, "
      "or this "
      "device's Bluetooth, hears them, with traffic from any internet sources you add, gliders "
      "from the Open "
      "Glider Network among them. Gliders fly most on weekends with good weather.");
}

QString QelTrafficEmptyState::noResultsTitle(const QString& query) {
  if (query.isEmpty()) return tr("No Results");
  return tr("No Results for \u201C%1\u201D").arg(query);
}

QString QelTrafficEmptyState::noResultsDescription() {
  return tr("Check the spelling or try a new search.");
}

void QelTrafficEmptyState::present(Kind kind, const QString& query) {
  kind_ = kind;
  if (kind == Kind::noTraffic) {
    symbol_ = "airplane";
    title_->setText(noTrafficTitle());
    description_->setText(noTrafficDescription());
  } else {
    symbol_ = "magnifyingglass";
    title_->setText(noResultsTitle(query));
    description_->setText(noResultsDescription());
  }
  symbolView_->update();
}
