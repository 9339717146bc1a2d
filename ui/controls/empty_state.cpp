/*
 * Stacks a painted symbol over two labels and holds the group in the middle of the panel. The
 * constructor leaves symbol and texts empty until present() supplies them, which can be called
 * again to change the message. The symbol is painted by a small child widget that calls back into
 * its owner's virtual paintSymbol, so a subclass can replace the drawing without touching the
 * layout.
 */
#include "ui/controls/empty_state.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"

class QelEmptyState::SymbolView : public QWidget {
 public:
  explicit SymbolView(QelEmptyState* owner) : QWidget(owner), owner_(owner) { setFixedSize(44, 44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The ink is taken from the palette at each paint, so it follows a change between light and
    // dark.
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.45f);
    owner_->paintSymbol(painter, QRectF(rect()), ink);
  }

 private:
  const QelEmptyState* owner_;
};

QelEmptyState::QelEmptyState(QWidget* parent)
    : QWidget(parent), symbolView_(new SymbolView(this)), title_(new QLabel(this)), description_(new QLabel(this)) {
  description_->setObjectName(QStringLiteral("descriptionLabel"));
  title_->setObjectName(QStringLiteral("titleLabel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 24);
  layout->setSpacing(8);
  // This stretch and the equal one at the end share the spare height, which centres the group
  // vertically.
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
  // A palette role, unlike a fixed colour, keeps the label right after a palette change.
  description_->setForegroundRole(QPalette::PlaceholderText);
  description_->setAlignment(Qt::AlignHCenter);
  description_->setWordWrap(true);
  layout->addWidget(description_);
  layout->addStretch(1);
}

void QelEmptyState::present(const std::string& symbol, const QString& title, const QString& description) {
  symbol_ = symbol;
  title_->setText(title);
  description_->setText(description);
  // The labels repaint themselves when their text is set, but the symbol view knows nothing of
  // symbol_ and must be told.
  symbolView_->update();
}

void QelEmptyState::paintSymbol(QPainter& painter, const QRectF& box, const QColor& ink) const {
  QelSymbols::paint(painter, symbol_, box, ink, 1.2);
}
