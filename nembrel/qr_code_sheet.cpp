/*
 * Builds a dialog from one ShownCode and refreshes it in place when another arrives. The
 * constructor lays out the widgets once and ends in update(), which setCode() also uses, so the
 * parts that depend on the value are filled in one place. The picture is encoded from `code`,
 * while the written link and the accessible names come from `url`, so the two may differ.
 * linkLines() breaks the link both for measuring and for painting, which keeps the reserved height
 * in step with what is drawn.
 */
#include "nembrel/qr_code_sheet.h"

#include <QtCore/QEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "nembrel/qr_code.h"
#include "nembrel/secondary_text.h"

namespace {

constexpr int kMaxLinkLines = 3;

// The code on a white rounded tile, in both appearances: a camera needs the light margin.
class CodeTile : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 20, 20);
    painter.fillPath(tile, Qt::white);
  }
};

// The written link: monospaced, centred, broken anywhere (a link has no spaces to break at).
class LinkText : public QWidget {
 public:
  explicit LinkText(QWidget* parent) : QWidget(parent) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  void setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    // The new text may break into a different number of lines, so the layout has to ask for the
    // height again; a repaint alone would keep the old one.
    updateGeometry();
    update();
  }
  bool hasHeightForWidth() const override { return true; }
  // A link that breaks into three lines at this width needs three line spacings, an empty one
  // needs none.
  int heightForWidth(int width) const override {
    return int(QRCodeSheet::linkLines(text_, font(), width).size()) * fontMetrics().lineSpacing();
  }
  QSize sizeHint() const override { return {320, heightForWidth(320)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int lineHeight = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString& line : QRCodeSheet::linkLines(text_, font(), width())) {
      painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, line);
      y += lineHeight;
    }
  }

 private:
  QString text_;
};

}  // namespace

// Members are initialised in the order they are declared, and picture_ takes tile_ as its parent,
// so tile_ has to stay declared before it.
QRCodeSheet::QRCodeSheet(const ShownCode& code, int side, QWidget* parent)
    : QDialog(parent),
      side_(side),
      title_(new QLabel(this)),
      tile_(new CodeTile(this)),
      picture_(new QLabel(tile_)),
      link_(new LinkText(this)),
      done_(new QPushButton(tr("Done"), this)) {
  link_->setObjectName(QStringLiteral("linkText"));
  tile_->setObjectName(QStringLiteral("codeTile"));
  done_->setObjectName(QStringLiteral("done"));
  title_->setObjectName(QStringLiteral("titleLabel"));
  setObjectName(QStringLiteral("qrCodeSheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(48, 48, 48, 48);
  column->setSpacing(28);

  title_->setTextFormat(Qt::PlainText);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  QFont font = title_->font();
  font.setPointSizeF(font.pointSizeF() * 22.0 / 13.0);
  font.setWeight(QFont::DemiBold);
  title_->setFont(font);
  column->addWidget(title_);

  // The tile's margin is side / 14 around the code.
  const int margin = qRound(side / 14.0);
  auto* tileLayout = new QVBoxLayout(tile_);
  tileLayout->setContentsMargins(margin, margin, margin, margin);
  picture_->setFixedSize(side, side);
  picture_->setAlignment(Qt::AlignCenter);
  tileLayout->addWidget(picture_);
  // For a side of 280 the margin is 20, which makes the tile 320 pixels wide and high.
  tile_->setFixedSize(side + 2 * margin, side + 2 * margin);
  column->addWidget(tile_, 0, Qt::AlignHCenter);

  auto* instruction = new QLabel(tr("Scan with the camera on your iPhone or iPad, or go to:"), this);
  instruction->setAlignment(Qt::AlignCenter);
  instruction->setWordWrap(true);
  // changeEvent() finds the label by this name, so the two strings have to stay equal or the text
  // keeps its old colour.
  instruction->setObjectName(QStringLiteral("instruction"));
  qelApplySecondaryText(*instruction, palette());
  column->addWidget(instruction);
  column->addWidget(link_);

  done_->setDefault(true);
  column->addWidget(done_, 0, Qt::AlignHCenter);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  update(code);
}

void QRCodeSheet::setCode(const ShownCode& code) {
  // An equal value costs no new encoding. A difference in one field, even just the app's name,
  // refreshes everything.
  if (code == code_) return;
  update(code);
}

void QRCodeSheet::update(const ShownCode& code) {
  code_ = code;
  // Text from the service: plain text only.
  title_->setText(titleText(code));
  // The 16 pixels per module are divided out again below to get the module count, so both numbers
  // have to change together.
  image_ = QRCode::image(code.code.toString(QUrl::FullyEncoded), 16);
  // Set both ways, so a tile hidden for one value comes back with the next one that can be
  // encoded.
  tile_->setVisible(!image_.isNull());
  if (!image_.isNull()) {
    // Scaled without smoothing to a whole number of pixels per module, so the modules stay sharp
    // and even; centred in the frame.
    const int modules = image_.width() / 16;
    // The division rounds down: a side of 280 and 33 modules give 8 pixels each, 264 in all, which
    // leaves 8 pixels free at each edge of the frame. The outer max keeps at least one pixel per
    // module.
    const int pixels = modules * std::max(1, side_ / std::max(1, modules));
    picture_->setPixmap(QPixmap::fromImage(image_.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::FastTransformation)));
    picture_->setAccessibleName(tr("QR code for %1").arg(code.url.toString(QUrl::FullyEncoded)));
    tile_->setAccessibleName(picture_->accessibleName());
  }
  // The header knows link_ only as a QWidget because LinkText is local to this file; the cast
  // holds because the constructor puts nothing else there.
  static_cast<LinkText*>(link_)->setText(code.url.toString(QUrl::FullyEncoded));
}

void QRCodeSheet::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Setting the label's palette raises this event on the label, not on the dialog, so the handler
  // does not trigger itself.
  if (event->type() == QEvent::PaletteChange)
    if (auto* instruction = findChild<QLabel*>(QStringLiteral("instruction"))) qelApplySecondaryText(*instruction, palette());
}

QString QRCodeSheet::titleText(const ShownCode& code) {
  return code.app + QStringLiteral(" \u00B7 ") + title(code.destination);
}

QStringList QRCodeSheet::linkLines(const QString& text, const QFont& font, int width) {
  QStringList lines;
  if (text.isEmpty() || width < 1) return lines;
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A line has no text range until its width is set, and the next createLine() starts where this
    // one ends, so this comes before textStart() and textLength() are read.
    line.setLineWidth(width);
    // With 40 characters to a line, a link of 200 gives characters 0 to 39, 40 to 79, and a third
    // line cut from everything after 79.
    if (lines.size() == kMaxLinkLines - 1) {
      // The last line takes the rest, elided when it does not fit.
      lines << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}
