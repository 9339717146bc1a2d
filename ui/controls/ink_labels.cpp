/*
 * Provides text labels whose colour is worked out from a palette and set again when that palette
 * or the parent changes. QelInkLabel keeps the ink and writes the resolved colour into its own
 * palette; QelSymbolLabel wraps one, paints a symbol in the margin to its left and keeps the full
 * text so that it can be cut again at each new width. Mouse and keyboard input on a clickable
 * QelSymbolLabel end in the same clicked signal.
 */
#include "ui/controls/ink_labels.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include <cmath>

#include "ui/controls/focus_ring.h"
#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"

QColor qelInkColor(QelInk ink, const QPalette& palette) {
  // The text inks are the palette's own text colour with a lower alpha, so they follow a light or
  // dark appearance without colours of their own.
  QColor text = palette.color(QPalette::WindowText);
  switch (ink) {
    case QelInk::primary: return text;
    case QelInk::secondary: text.setAlphaF(0.6f); return text;
    case QelInk::tertiary: text.setAlphaF(0.35f); return text;
    case QelInk::emergency: return QelTheme::badTint.resolved(palette);
    case QelInk::amber: return QelTheme::aircraftTint.resolved(palette);
    case QelInk::live: return QelTheme::goodTint.resolved(palette);
    case QelInk::quiet: return QelTheme::neutralTint.resolved(palette);
  }
  return text;
}

// An empty text comes back unchanged, because Qt shows no tooltip for an empty string, while the
// bare tags would count as text.
QString qelPlainToolTip(const QString& text) {
  // Qt guesses whether a tooltip is markup; wrapped and escaped, it never reads any from the text.
  if (text.isEmpty()) return text;
  return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

// Passes the length along, so the view need not end in a null character.
QString qelText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QelInkLabel::QelInkLabel(QelInk ink, QWidget* parent) : QLabel(parent), ink_(ink) {
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  applyInk();
}

void QelInkLabel::setInk(QelInk ink) {
  if (ink == ink_) return;
  ink_ = ink;
  applyInk();
}

void QelInkLabel::setPlainText(const QString& text) {
  if (text != this->text()) setText(text);
}

namespace ink_labels_detail {

// Switches selection on while the pointer is over the label: a selectable label measures its
// text through a text document, which costs every layout pass dearly, and a label that is
// selectable by the keyboard is a Tab stop.
class HoverSelection : public QObject {
 public:
  // The label is the filter's parent and deletes it, so the reference cannot outlive the label.
  explicit HoverSelection(QLabel& label) : QObject(&label), label_(label) { label.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A selection left behind keeps the flags on after the pointer has gone, so it can still be
    // copied; the next Leave without a selection turns them off.
    if (event->type() == QEvent::Enter)
      label_.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    else if (event->type() == QEvent::Leave && !label_.hasSelectedText())
      label_.setTextInteractionFlags(Qt::NoTextInteraction);
    return QObject::eventFilter(watched, event);
  }

 private:
  QLabel& label_;
};

}  // namespace ink_labels_detail

void qelSelectableWhileHovered(QLabel& label, bool selectable) {
  auto* watcher = label.findChild<ink_labels_detail::HoverSelection*>(QString(), Qt::FindDirectChildrenOnly);
  if (selectable && !watcher) new ink_labels_detail::HoverSelection(label);
  if (!selectable) {
    delete watcher;
    label.setTextInteractionFlags(Qt::NoTextInteraction);
  }
  label.setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void QelInkLabel::setSelectable(bool selectable) {
  if (selectable == selectable_) return;
  selectable_ = selectable;
  qelSelectableWhileHovered(*this, selectable);
}

// QLabel handles the event first, then the ink is resolved again, since it depends on the parent's
// palette.
bool QelInkLabel::event(QEvent* event) {
  const bool handled = QLabel::event(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyInk();
  return handled;
}

void QelInkLabel::applyInk() {
  // The label holds its ink as its own colour; the parent's palette decides the appearance.
  const QPalette base = parentWidget() ? parentWidget()->palette() : palette();
  const QColor color = qelInkColor(ink_, base);
  QPalette own = palette();
  // Ends a loop: setPalette sends a PaletteChange, event() calls applyInk again, and that second
  // pass finds the colour in place and stops.
  if (own.color(QPalette::WindowText) == color) return;
  own.setColor(QPalette::WindowText, color);
  own.setColor(QPalette::Text, color);
  setPalette(own);
}

QelSymbolLabel::QelSymbolLabel(std::string symbol, QelInk ink, const QFont& font, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), text_(new QelInkLabel(ink, this)) {
  text_->setFont(font);
  text_->setWordWrap(true);
  // The text's length must not widen the row: the layout alone sets the width, and the text wraps
  // or is cut to fit it.
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  text_->setMinimumWidth(1);
  // With a font height of 20 the symbol is 19 high, and the left margin of 19 + 5 starts the text
  // at 24.
  symbolSize_ = QFontMetricsF(font).height() * 0.95;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(symbol_.empty() ? 0 : int(symbolSize_ + 5), 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(text_, 1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setProperty(QelFocusRing::kRadiusProperty, 3);
}

void QelSymbolLabel::setSymbol(std::string symbol) {
  if (symbol == symbol_) return;
  const bool hadSymbol = !symbol_.empty();
  symbol_ = std::move(symbol);
  // The margin depends only on whether there is a symbol, so swapping one symbol for another needs
  // a repaint but no new layout.
  if (hadSymbol != !symbol_.empty())
    layout()->setContentsMargins(symbol_.empty() ? 0 : int(symbolSize_ + 5), 0, 0, 0);
  update();
}

void QelSymbolLabel::setInk(QelInk ink) {
  text_->setInk(ink);
  // The symbol is painted by this widget, not by the inner label, so it needs its own repaint.
  update();
}

void QelSymbolLabel::setPlainText(const QString& text) {
  if (text == fullText_) return;
  fullText_ = text;
  showText();
}

void QelSymbolLabel::setSingleLine(bool singleLine) {
  if (singleLine == singleLine_) return;
  singleLine_ = singleLine;
  text_->setWordWrap(!singleLine);
  showText();
}

void QelSymbolLabel::showText() {
  if (!singleLine_) {
    text_->setPlainText(fullText_);
    return;
  }
  // At a width of 1 or less there is nothing useful to cut to, so the text goes in practically
  // whole until resizeEvent brings a real width.
  const int width = text_->width() > 1 ? text_->width() : 10000;
  text_->setPlainText(QFontMetrics(text_->font()).elidedText(fullText_, Qt::ElideRight, width));
}

// Cuts the full text again rather than the shown one, so widening brings back words that a
// narrower width had hidden.
void QelSymbolLabel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layout has given the label its new width before this handler runs.
  if (singleLine_) showText();
}

void QelSymbolLabel::setMaximumLines(int lines) {
  // Rounded up with a pixel to spare so the last line is not clipped: two lines at a spacing of
  // 16.2 give 33 + 1 = 34. Zero or a negative count lifts the limit.
  const int height = lines > 0 ? int(std::ceil(QFontMetricsF(text_->font()).lineSpacing() * lines)) + 1 : QWIDGETSIZE_MAX;
  text_->setMaximumHeight(height);
}

void QelSymbolLabel::setClickable(bool clickable) {
  if (clickable == clickable_) return;
  clickable_ = clickable;
  setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  text_->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Lets mouse events over the text go to this widget, where mouseReleaseEvent looks for the
  // click.
  text_->setAttribute(Qt::WA_TransparentForMouseEvents, clickable);
  setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
}

void QelSymbolLabel::paintEvent(QPaintEvent*) {
  if (symbol_.empty()) return;
  QPainter painter(this);
  // Centres the symbol on one line's height at the label's top, not on the whole wrapped block.
  // The colour comes from this widget's palette, the same one the inner label resolves its ink
  // against, so both match.
  const double top = text_->geometry().top() + (QFontMetricsF(text_->font()).height() - symbolSize_) / 2;
  QelSymbols::paint(painter, symbol_, QRectF(0, top, symbolSize_, symbolSize_), qelInkColor(text_->ink(), palette()));
}

void QelSymbolLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the widget does not count, so the user can drag off to cancel.
  if (clickable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Q_EMIT clicked();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void QelSymbolLabel::keyPressEvent(QKeyEvent* event) {
  if (clickable_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    Q_EMIT clicked();
    return;
  }
  QWidget::keyPressEvent(event);
}
