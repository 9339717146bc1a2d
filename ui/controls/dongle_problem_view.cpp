/*
 * Builds a problem card once, in the constructor, from a record and the caller's progress flags.
 * There are no setters for the text or progress, so another state means another view; the tile's
 * colour alone is refreshed later, on a palette change. A click on the fix button runs the stored
 * callback and changes nothing in the card itself.
 */
#include "ui/controls/dongle_problem_view.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

#include "ui/controls/capsule_button.h"
#include "ui/controls/icon_tile.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_text.h"
#include "ui/theme/theme.h"

namespace dongle_problem_view_detail {

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace dongle_problem_view_detail

// Fix::none shares the warning triangle with values outside the enum, so the tile gets a symbol in
// every case.
std::string_view QelDongleProblemView::fixSymbol(QelDongleProblemCard::Fix fix) {
  switch (fix) {
    case QelDongleProblemCard::Fix::giveSerials: return "number";
    case QelDongleProblemCard::Fix::setUp: return "sparkles";
    case QelDongleProblemCard::Fix::listen: return "antenna.radiowaves.left.and.right.slash";
    case QelDongleProblemCard::Fix::update: return "arrow.down.circle";
    case QelDongleProblemCard::Fix::none: return "exclamationmark.triangle.fill";
  }
  return "exclamationmark.triangle.fill";
}

QColor QelDongleProblemView::tileColor(const QelDongleProblemCard& card, const QPalette& palette) {
  return card.isSerious ? QelTheme::badTint.resolved(palette) : QelTheme::warningTint.resolved(palette);
}

QelDongleProblemView::QelDongleProblemView(QelDongleProblemCard card, std::optional<QString> fixTitle,
                                           bool isWorking, bool isEnabled, std::function<void()> onFix,
                                           QWidget* parent)
    : QelGroupBox(parent),
      card_(std::move(card)),
      onFix_(std::move(onFix)),
      tile_(new QelIconTile(std::string(fixSymbol(card_.fix)), tileColor(card_, palette()), tileSize, false)) {
  // The initialisers above rely on the declaration order of the members: card_ comes before tile_,
  // and the tile reads card_ because the parameter has already been moved from.
  tile_->setObjectName(QStringLiteral("iconTile"));
  using dongle_problem_view_detail::text;
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(int(contentInset), int(contentInset), int(contentInset), int(contentInset));
  column->setSpacing(12);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  // The tile has no parent yet. It becomes a child of the content widget when this row is added to
  // the column, which already belongs to that widget; the texts and the fix row's widgets are
  // adopted in the same way.
  top->addWidget(tile_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  auto* title = new QelSettingsText(text(card_.title), QelTheme::headlineFont(), QelSettingsText::Tone::primary);
  auto* message =
      new QelSettingsText(text(card_.message), QelSettingsFonts::subheadline(), QelSettingsText::Tone::secondary);
  texts->addWidget(title);
  texts->addWidget(message);
  // Takes up spare height below the message, so short texts stay level with the top of the tile.
  texts->addStretch(1);
  top->addLayout(texts, 1);
  column->addLayout(top);

  if (fixTitle) {
    auto* fixRow = new QHBoxLayout;
    // The indent of 48 is the tile's 36 plus the 12 of spacing beside it, so a change to either
    // must be made in fixIndent too.
    fixRow->setContentsMargins(int(fixIndent), 0, 0, 0);
    fixRow->setSpacing(10);
    fixButton_ = new QelCapsuleButton(*fixTitle, std::string(), QelCapsuleButtonStyle::Prominence::primary);
    fixButton_->setObjectName(QStringLiteral("fixButton"));
    // Both conditions must hold: a running fix disables the button even when isEnabled is true.
    fixButton_->setEnabled(!isWorking && isEnabled);
    // With this view as the context object, the connection ends when the view is destroyed. The
    // test in the handler matters because calling an empty std::function throws.
    connect(fixButton_, &QAbstractButton::clicked, this, [this] {
      if (onFix_) onFix_();
    });
    fixRow->addWidget(fixButton_, 0, Qt::AlignVCenter);
    // Sits inside the fixTitle branch, so a card without a button shows no progress either,
    // whatever isWorking says.
    if (isWorking) {
      busy_ = new QProgressBar;
      busy_->setObjectName(QStringLiteral("busyIndicator"));
      busy_->setRange(0, 0);  // no known end
      busy_->setTextVisible(false);
      busy_->setFixedSize(48, 6);
      busy_->setAccessibleName(QStringLiteral("In progress"));
      fixRow->addWidget(busy_, 0, Qt::AlignVCenter);
    }
    fixRow->addStretch(1);
    column->addLayout(fixRow);
  }
  addWidget(content);
  // Read as one element: the problem, then what it means.
  setAccessibleName(text(card_.title));
  setAccessibleDescription(text(card_.message));
}

void QelDongleProblemView::changeEvent(QEvent* event) {
  QelGroupBox::changeEvent(event);
  // Red and orange have a light and a dark value: the tile follows the appearance it is drawn in.
  if (event->type() == QEvent::PaletteChange) tile_->setColor(tileColor(card_, palette()));
}
