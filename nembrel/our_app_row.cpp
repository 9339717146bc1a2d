/*
 * Builds the card's widgets once, in the constructor; afterwards they are only restyled,
 * rearranged or given an icon. Showing the card starts the icon request, whose answer is stored
 * and passed to the tile, while the card repaints itself for the glow. A resize measures the
 * buttons and rebuilds their rows only when another arrangement is needed. Tint and palette
 * changes go through restyle(), since the colours are written into style sheets. buttons_ and
 * actions_ run in parallel, so the same index must mean the same action in both.
 */
#include "nembrel/our_app_row.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <numeric>

#include "nembrel/our_app_icon.h"
#include "nembrel/secondary_text.h"

namespace {

// The card leaves room below for its shadow.
constexpr int kShadowRoom = 6;

// Sizes are given for a 13-point body font and scale with the real one: 20 stays 20 on a 13-point
// base and becomes about 15.4 on a 10-point one. A font set in pixels reports no point size, so it
// keeps its size and only changes weight.
QFont scaledFont(const QFont& base, double bodyPoints, QFont::Weight weight) {
  QFont font = base;
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * bodyPoints / 13.0);
  font.setWeight(weight);
  return font;
}

// Redacted text: the label's area as a neutral shape, its text invisible.
void redact(QLabel& label) {
  // The text stays in the label, so the shape takes the room the real text would need.
  label.setStyleSheet(QStringLiteral("QLabel { color: transparent; background: rgba(128, 128, 128, 70); border-radius: 5px; }"));
}

// The style sheet gets alpha as a whole number from 0 to 255: 0.15 becomes 38.
QString rgba(const QColor& color, double alpha) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(qRound(alpha * 255));
}

}  // namespace

// The app, the actions and the callback are moved into members before the body runs, so the body
// must read the members and not those parameters. Widgets belong to their parents, which delete
// them.
OurAppRow::OurAppRow(PromotedApp app, bool isThisApp, std::vector<OurAppAction> actions, Perform perform, Look look,
                     QWidget* parent)
    : QWidget(parent),
      app_(std::move(app)),
      isThisApp_(isThisApp),
      actions_(std::move(actions)),
      perform_(std::move(perform)),
      look_(look),
      icon_(new OurAppIcon(this)),
      name_(new QLabel(this)) {
  icon_->setObjectName(QStringLiteral("iconTile"));
  name_->setObjectName(QStringLiteral("nameLabel"));
  setObjectName(QStringLiteral("ourAppRow"));
  setAttribute(Qt::WA_StyledBackground, false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  auto* column = new QVBoxLayout(this);
  // The bottom margin is 18 + 6, so the content keeps the same distance from the painted card's
  // edge on all four sides.
  column->setContentsMargins(kInset, kInset, kInset, kInset + kShadowRoom);
  column->setSpacing(kSpacing);

  // Header: icon, title block, badge.
  icon_->setName(app_.name);
  icon_->setRedacted(look_.redacted);
  auto* titleBlock = new QWidget(this);
  auto* titles = new QVBoxLayout(titleBlock);
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(4);
  titles->addStretch();
  // By default a label guesses the format, and a name containing tags would be rendered as markup.
  name_->setTextFormat(Qt::PlainText);
  name_->setText(app_.name);
  name_->setWordWrap(true);
  name_->setFont(scaledFont(font(), 20, QFont::DemiBold));
  // Room for two lines: with a line spacing of 24 the limit is 50. It is measured from the label's
  // own font, so the font has to be set first.
  name_->setMaximumHeight(2 * QFontMetrics(name_->font()).lineSpacing() + 2);
  titles->addWidget(name_);
  QString titleAccessible = app_.name;
  if (!app_.platforms.isEmpty()) {
    const PlatformLine line = platformLine(app_.platforms);
    platforms_ = new QLabel(line.visible, titleBlock);
    platforms_->setObjectName(QStringLiteral("platformLabel"));
    platforms_->setTextFormat(Qt::PlainText);
    platforms_->setWordWrap(true);
    platforms_->setFont(scaledFont(font(), 15, QFont::Normal));
    platforms_->setAccessibleName(line.accessible);
    titles->addWidget(platforms_);
    titleAccessible += QStringLiteral(", ") + line.accessible;
  }
  titles->addStretch();
  // At least as tall as the icon; the stretches above and below centre a short title block against
  // it.
  titleBlock->setMinimumHeight(OurAppIcon::kSide);
  titleBlock->setAccessibleName(titleAccessible);

  if (isThisApp_) {
    badge_ = new QLabel(tr("This app"), this);
    badge_->setFont(scaledFont(font(), 11, QFont::DemiBold));
    badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  const bool accessibilitySize = usesAccessibilityLayout(font());
  QBoxLayout* header = accessibilitySize ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
  header->setSpacing(accessibilitySize ? 10 : 14);
  header->addWidget(icon_, 0, accessibilitySize ? Qt::AlignLeft : Qt::AlignTop);
  header->addWidget(titleBlock, 1);
  if (badge_) header->addWidget(badge_, 0, accessibilitySize ? Qt::AlignLeft : Qt::AlignTop);
  column->addLayout(header);

  if (!app_.shortDescription.isEmpty()) {
    description_ = new QLabel(app_.shortDescription, this);
    description_->setObjectName(QStringLiteral("descriptionLabel"));
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    description_->setFont(scaledFont(font(), 13, QFont::Normal));
    description_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    column->addWidget(description_);
  }

  if (!actions_.empty()) {
    column->addStretch(1);  // pushes the buttons to the bottom of the card
    actionsBox_ = new QWidget(this);
    for (const OurAppAction& action : actions_) {
      auto* button = new QPushButton(action.title(), actionsBox_);
      button->setObjectName(toString(action.destination));
      button->setAccessibleDescription(actionHint(action));
      button->setToolTip(actionHint(action).toHtmlEscaped());
      button->setFont(scaledFont(font(), 13, QFont::Medium));
      button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      button->setMinimumHeight(34);
      // A narrow card rearranges its buttons instead of growing.
      button->setMinimumWidth(1);
      // The action is captured by copy, so the click does not depend on the loop's reference. An
      // empty callback is allowed and makes the button do nothing.
      connect(button, &QPushButton::clicked, this, [this, action] {
        if (perform_) perform_(action);
      });
      buttons_.push_back(button);
    }
    // arrangeButtons() casts and fills this layout, so it must be installed before the call, and
    // buttons_ must be complete by then.
    new QVBoxLayout(actionsBox_);
    arrangeButtons(Arrangement::oneRow);
    column->addWidget(actionsBox_);
  } else {
    column->addStretch(1);
  }

  // Comes after the optional labels are made, because those that were not needed are still null
  // here.
  if (look_.redacted) {
    redact(*name_);
    if (platforms_) redact(*platforms_);
    if (description_) redact(*description_);
  }
  restyle();
  applyIcon();
}

void OurAppRow::setTint(const QColor& tint) {
  look_.tint = tint;
  restyle();
  // restyle() reaches only the child widgets; the wash is painted by the card itself and needs a
  // repaint.
  update();
}

// Until this card has loaded an icon itself, every call asks the cache again, so an icon that has
// been cached meanwhile is found as well. Without an icon address the result is empty.
std::optional<AppIcon> OurAppRow::currentIcon() const {
  if (loadedIcon_) return loadedIcon_;
  if (!app_.iconURL) return std::nullopt;
  return (look_.icons ? *look_.icons : AppIconCache::shared()).cached(*app_.iconURL);
}

void OurAppRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startIconTask();
}

void OurAppRow::startIconTask() {
  // Runs at each showing, so it stops when a request is under way or an icon is at hand. A request
  // that brought no icon leaves loadedIcon_ empty, and the next showing tries again.
  if (loadingIcon_ || currentIcon() || !app_.iconURL) return;
  loadingIcon_ = true;
  // The card may be deleted before the answer comes; the guarded pointer is then null and the
  // callback does nothing.
  QPointer<OurAppRow> self(this);
  AppIconCache& cache = look_.icons ? *look_.icons : AppIconCache::shared();
  cache.icon(*app_.iconURL, [self](std::optional<AppIcon> icon) {
    if (!self) return;
    self->loadingIcon_ = false;
    self->loadedIcon_ = std::move(icon);
    self->applyIcon();
  });
}

void OurAppRow::applyIcon() {
  const auto icon = currentIcon();
  // A null image puts the tile back to its placeholder.
  icon_->setImage(icon ? icon->image : QImage());
  update();
}

void OurAppRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (buttons_.empty()) return;
  std::vector<int> widths;
  for (QPushButton* button : buttons_) widths.push_back(button->sizeHint().width());
  // A card 400 wide offers its buttons 400 - 36 = 364.
  const Arrangement wanted = arrangementFor(width() - 2 * kInset, widths);
  if (wanted != arrangement_) arrangeButtons(wanted);
}

// Empties the button area and builds its rows anew. The buttons themselves survive, because layout
// items do not own their widgets. Needs at least one button: the constructor calls it only when
// there are actions, and resizeEvent() returns early without buttons.
void OurAppRow::arrangeButtons(Arrangement arrangement) {
  arrangement_ = arrangement;
  auto* rows = static_cast<QVBoxLayout*>(actionsBox_->layout());
  while (QLayoutItem* item = rows->takeAt(0)) {
    if (QLayout* inner = item->layout()) {
      while (QLayoutItem* child = inner->takeAt(0)) delete child;
    }
    // For a row this deletes the row layout itself, since a layout is its own layout item.
    delete item;
  }
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(kButtonSpacing);
  auto newRow = [&] {
    auto* row = new QHBoxLayout;
    row->setSpacing(kButtonSpacing);
    rows->addLayout(row);
    return row;
  };
  switch (arrangement) {
    case Arrangement::oneRow: {
      QHBoxLayout* row = newRow();
      for (QPushButton* button : buttons_) row->addWidget(button);
      break;
    }
    // arrangementFor() picks this only for two or more buttons, so the second row is never empty.
    case Arrangement::firstAlone: {
      newRow()->addWidget(buttons_.front());
      QHBoxLayout* row = newRow();
      for (size_t i = 1; i < buttons_.size(); ++i) row->addWidget(buttons_[i]);
      break;
    }
    case Arrangement::stacked:
      for (QPushButton* button : buttons_) newRow()->addWidget(button);
      break;
  }
}

// Tries the arrangements from widest to narrowest. Widths 120, 100 and 90 need 330 in one row with
// two gaps of 10; with 300 available that fails, but the first alone needs 120 and the others 200,
// so firstAlone fits. With 190 available the result is stacked, which is the last resort and is
// not checked against the width.
OurAppRow::Arrangement OurAppRow::arrangementFor(int available, const std::vector<int>& widths) {
  if (widths.empty()) return Arrangement::oneRow;
  auto rowWidth = [](auto begin, auto end) {
    const int count = int(end - begin);
    return count == 0 ? 0 : std::accumulate(begin, end, 0) + kButtonSpacing * (count - 1);
  };
  if (rowWidth(widths.begin(), widths.end()) <= available) return Arrangement::oneRow;
  if (widths.size() > 1 && std::max(widths.front(), rowWidth(widths.begin() + 1, widths.end())) <= available)
    return Arrangement::firstAlone;
  return Arrangement::stacked;
}

QColor OurAppRow::tint() const {
  // A default-constructed colour is invalid, so a look without a tint uses the palette's highlight
  // colour.
  return look_.tint.isValid() ? look_.tint : palette().color(QPalette::Highlight);
}

void OurAppRow::restyle() {
  for (QLabel* label : {platforms_, description_})
    if (label && !look_.redacted) qelApplySecondaryText(*label, palette());
  styleButtons();
}

void OurAppRow::styleButtons() {
  const QColor accent = tint();
  const bool dark = OurAppCardBackground::isDark(palette());
  const QColor ink = palette().color(QPalette::WindowText);
  if (badge_) {
    badge_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 3px 8px; }")
                              .arg(accent.name(), rgba(accent, 0.15)));
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    QPushButton* button = buttons_[i];
    // The first action gets a solid accent fill with contrasting text; the others get
    // accent-coloured text on a faint accent fill.
    const bool prominent = actions_[i] == actions_.front();
    const QString text = look_.redacted ? QStringLiteral("transparent")
                         : prominent    ? (dark ? QStringLiteral("#1e1404") : QStringLiteral("white"))
                                        : accent.name();
    const QString fill = look_.redacted ? rgba(QColor(128, 128, 128), 0.27) : prominent ? accent.name() : rgba(accent, 0.15);
    const QString pressed = prominent ? accent.darker(115).name() : rgba(accent, 0.25);
    button->setProperty("prominent", prominent);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 17px; "
                                         "padding: 6px 16px; } QPushButton:pressed { background: %3; } "
                                         "QPushButton:focus { border: 2px solid %4; }")
                              .arg(text, fill, pressed, rgba(ink, 0.35)));
  }
}

void OurAppRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The style sheets hold fixed colours taken from the old palette, so they have to be written
  // again.
  if (event->type() == QEvent::PaletteChange) restyle();
}

void OurAppRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto icon = currentIcon();
  // The strip left free at the bottom is 6 high, enough for the shadow's 4. Without an icon no
  // glow is passed, and the background falls back to the tint.
  OurAppCardBackground::paint(painter, QRectF(rect()).adjusted(0, 0, 0, -kShadowRoom),
                              icon ? icon->glow : std::nullopt, tint(), palette(),
                              OurAppCardBackground::isDark(palette()));
}

// Sorts by rank, then by position. For "other", "macos", "ios" the pairs are (5, 0), (2, 1) and
// (0, 2), which gives "ios", "macos", "other". Unknown codes share rank 5, so the position keeps
// them in the listed order even though std::sort is not stable.
QStringList OurAppRow::platformCodes(const QStringList& platforms) {
  static const QStringList known = {QStringLiteral("ios"), QStringLiteral("ipados"), QStringLiteral("macos"),
                                    QStringLiteral("tvos"), QStringLiteral("visionos")};
  std::vector<std::pair<qsizetype, qsizetype>> ranked;  // rank, position in the app's list
  for (qsizetype i = 0; i < platforms.size(); ++i) {
    const qsizetype rank = known.indexOf(platforms[i]);
    ranked.emplace_back(rank < 0 ? known.size() : rank, i);
  }
  std::sort(ranked.begin(), ranked.end());
  QStringList codes;
  for (const auto& [rank, position] : ranked) codes << platforms[position];
  return codes;
}

OurAppRow::PlatformLine OurAppRow::platformLine(const QStringList& platforms) {
  const QStringList titles = PromotedApp::platformTitles(platformCodes(platforms));
  QStringList unbreakable;
  // The loop variable is a copy, so the accessible text keeps its ordinary spaces. In the visible
  // line the only ordinary space follows each dot, so wrapping happens after a dot and not inside
  // a title.
  for (QString title : titles) unbreakable << title.replace(QLatin1Char(' '), QChar(0x00A0));
  return {unbreakable.join(QStringLiteral("\u00A0\u00B7 ")), titles.join(QStringLiteral(", "))};
}

QString OurAppRow::actionHint(const OurAppAction& action) {
  switch (action.kind) {
    case OurAppAction::Kind::storeSheet:
    case OurAppAction::Kind::openOrShowCode: return QStringLiteral("Shows the app in the App Store");
    case OurAppAction::Kind::open:
      if (action.destination == OurAppDestination::website) return QStringLiteral("Opens the website");
      return QStringLiteral("Opens ") + action.title();
    case OurAppAction::Kind::qrCode: return QStringLiteral("Shows a code to scan with your iPhone or iPad");
  }
  return {};
}

bool OurAppRow::usesAccessibilityLayout(const QFont& font) {
  // A font set in pixels has no point size and is converted at 0.75 points per pixel: 27 pixels
  // give 20.25 and stack the header, 26 give 19.5 and do not.
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
  return points >= 20;
}
