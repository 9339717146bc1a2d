/*
 * Builds a card that greets the user with a picture, a heading, an explanation and three ways to
 * go on. The constructor does all the wiring: it lays out the children, then forwards the clicks
 * of the three buttons to signals of the card, which opens nothing itself. Two small local widgets
 * paint themselves, the picture tile and the underlined link. The explanation wraps, so the card's
 * height depends on its width.
 */
#include "ui/main_window/welcome_card.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "ui/controls/capsule_button.h"
#include "ui/controls/splash_picture.h"
#include "ui/theme/theme.h"

namespace welcome_card_detail {

// The splash picture cropped to a 56-point rounded square, moved 4 points down inside it.
class SplashTile final : public QWidget {
 public:
  explicit SplashTile(QWidget* parent) : QWidget(parent) {
    setFixedSize(56, 56);
    setAccessibleName(QString());  // decorative
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 14, 14);
    painter.setClipPath(clip);
    // The target square runs from y = 4 to 60 while the widget ends at 56, so its lowest 4 points
    // fall outside.
    QelSplashPicture::paint(painter, QRectF(0, 4, 56, 56), QelSplashPicture::Scaling::fill);
  }
};

// A plain link: underlined text in the secondary colour of the current palette, nothing else.
// Drawn by hand so that it follows a change between the light and dark palettes (a style sheet
// would keep the colours it was polished with).
class LinkButton final : public QPushButton {
 public:
  LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
  }
  // Replaces the push button's own hint, which allows for a frame that this link does not draw. A
  // text 200 wide in a font 16 high asks for 202 by 18.
  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2, metrics.height() + 2);
  }
  // Equal to the full hint, so that a layout does not squeeze the link below the width of its
  // text.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(isDown() ? 0.45f : 0.6f);  // the secondary style, dimmer while pressed
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
  }
};

}  // namespace welcome_card_detail

// The children are created with the card as their parent, so Qt deletes them with it and the
// member pointers need no cleanup.
QelWelcomeCard::QelWelcomeCard(QWidget* parent)
    : QelCard(parent),
      title_(new QLabel(tr("Welcome to Tolvane"), this)),
      body_(new QLabel(tr("Connect your receiver to see the aircraft, ships, APRS stations, drones and weather "
                          "balloons around you, on a map that works offline. Or switch on This Device in Sources "
                          "to hear nearby drones over Bluetooth, no receiver needed."),
                       this)),
      addReceiver_(new QelCapsuleButton(tr("Add Receiver"), "plus", QelCapsuleButtonStyle::Prominence::primary, this)),
      setupGuide_(new QelCapsuleButton(tr("Setup Guide"), "book", QelCapsuleButtonStyle::Prominence::secondary, this)),
      internetSource_(new welcome_card_detail::LinkButton(tr("No receiver yet? Add an internet source."), this)) {
  setupGuide_->setObjectName(QStringLiteral("setupGuideButton"));
  addReceiver_->setObjectName(QStringLiteral("addReceiverButton"));
  body_->setObjectName(QStringLiteral("bodyLabel"));
  title_->setObjectName(QStringLiteral("titleLabel"));
  setObjectName(QStringLiteral("welcomeCard"));
  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  header->addWidget(new welcome_card_detail::SplashTile(this), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  title_->setFont(QelTheme::titleFont());
  // Without a fixed format QLabel guesses, and a translation that looks like markup would be shown
  // as rich text.
  title_->setTextFormat(Qt::PlainText);
  body_->setFont(QelTheme::subheadlineDigitsFont());
  body_->setTextFormat(Qt::PlainText);
  body_->setWordWrap(true);  // wraps to its full height, never cut
  // Names a palette role, not a fixed colour, so the text follows a palette change.
  body_->setForegroundRole(QPalette::PlaceholderText);
  texts->addWidget(title_);
  texts->addWidget(body_);
  // The stretch gives the texts the width left by the tile and the spacing: of 300 points, 300 -
  // 56 - 14 = 230 remain.
  header->addLayout(texts, 1);
  contentLayout()->addLayout(header);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(addReceiver_);
  buttons->addWidget(setupGuide_);
  buttons->addStretch(1);
  contentLayout()->addLayout(buttons);

  internetSource_->setObjectName(QStringLiteral("welcomeInternetLink"));
  QFont linkFont = QelTheme::subheadlineDigitsFont();
  linkFont.setUnderline(true);
  // The link measures and paints with its own font, so this decides its size as well as its
  // underline.
  internetSource_->setFont(linkFont);
  addWidget(internetSource_);

  connect(addReceiver_, &QAbstractButton::clicked, this, &QelWelcomeCard::addReceiverRequested);
  connect(setupGuide_, &QAbstractButton::clicked, this, &QelWelcomeCard::setupGuideRequested);
  connect(internetSource_, &QAbstractButton::clicked, this, &QelWelcomeCard::addInternetSourceRequested);
}

// Asks the card's layout, so the answer takes in the wrapped body: a narrower card needs more
// lines and therefore more height.
int QelWelcomeCard::heightForWidth(int width) const { return layout()->heightForWidth(width); }
