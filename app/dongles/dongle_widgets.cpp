/*
 * Supplies the building blocks that the dongle pages share: text, padded rows, cards, a busy bar
 * and message boxes, and also finds when a job was last heard. Most of the functions only build
 * something for the caller to place or open. showFailure() goes further: it opens its box itself
 * and keeps two of the caller's variables in step with it until the box closes.
 */
#include "app/dongles/dongle_widgets.h"

#include <QtCore/QEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>

#include "ui/controls/group_box.h"
#include "ui/controls/icon_tile.h"
#include "ui/controls/settings_fonts.h"

namespace qel_dongles {

QelSettingsText* text(std::string_view value, const QFont& font, QelSettingsText::Tone tone, QWidget* parent) {
  return new QelSettingsText(qs(value), font, tone, parent);
}

namespace {

// Keeps the tint rather than a finished colour, so that it can be resolved again when the palette
// changes, for example between light and dark.
class TintedText : public QelSettingsText {
 public:
  TintedText(const QString& value, const QFont& font, QelThemeTint tint, QWidget* parent)
      : QelSettingsText(value, font, Tone::primary, parent), tint_(tint) {
    follow();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QelSettingsText::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) follow();
  }

 private:
  void follow() {
    QPalette palette = this->palette();
    const QColor color = tint_.resolved(palette);
    // setPalette() sends another PaletteChange, which leads back here through changeEvent().
    // Stopping once the colour matches ends that recursion, provided the tint resolves to the same
    // colour after the two text roles have changed.
    if (palette.color(QPalette::WindowText) == color) return;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
  }
  QelThemeTint tint_;
};

}  // namespace

QelSettingsText* tintedText(std::string_view value, const QFont& font, const QelThemeTint& tint, QWidget* parent) {
  return new TintedText(qs(value), font, tint, parent);
}

QHBoxLayout* paddedRow(QWidget* row, int spacing) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(14, 11, 14, 11);
  layout->setSpacing(spacing);
  return layout;
}

QelGroupBox* card(const std::string& symbol, const QColor& color, std::string_view title, std::string_view message,
                  QWidget* below, CardLook look) {
  auto* box = new QelGroupBox;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(look.inset, look.inset, look.inset, look.inset);
  column->setSpacing(12);
  auto* row = new QHBoxLayout;
  row->setSpacing(look.gap);
  row->addWidget(new QelIconTile(symbol, color, look.tileSize, false), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(look.textSpacing);
  auto* titleText = text(title, look.isStepHeader ? QelTheme::titleFont() : QelTheme::headlineFont());
  titleText->setObjectName(QStringLiteral("cardTitle"));
  texts->addWidget(titleText);
  auto* messageText = text(message, look.isStepHeader ? QelTheme::subheadlineDigitsFont() : QelSettingsFonts::subheadline(),
                           look.isStepHeader ? QelSettingsText::Tone::primary : QelSettingsText::Tone::secondary);
  messageText->setObjectName(QStringLiteral("cardMessage"));
  texts->addWidget(messageText);
  // Takes up the spare height, so title and message stay at the top beside the tile.
  texts->addStretch(1);
  row->addLayout(texts, 1);
  column->addLayout(row);
  if (below) {
    auto* indented = new QHBoxLayout;
    // Lines the extra widget up with the texts instead of the tile: a tile of 32 and a gap of 12
    // indent it by 44.
    indented->setContentsMargins(int(look.tileSize) + look.gap, 0, 0, 0);
    indented->addWidget(below, 0, Qt::AlignLeft);
    indented->addStretch(1);
    column->addLayout(indented);
  }
  box->addWidget(content);
  return box;
}

QWidget* spinner(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  // A range of 0 to 0 is QProgressBar's busy mode, which shows movement without a percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(28, 6);
  bar->setAccessibleName(QStringLiteral("In progress"));
  return bar;
}

// The box is returned unopened and without buttons, so the caller can add them and then open it.
// It deletes itself when closed; a pointer kept beyond that has to be a QPointer.
QMessageBox* alert(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
                   std::function<void()> onClose) {
  auto* box = new QMessageBox(parent);
  box->setObjectName(objectName);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(title);
  box->setText(title);
  if (!message.isEmpty()) {
    // Has to come before the lookup below, because QMessageBox creates the informative label only
    // when such text is set.
    box->setInformativeText(message);
    // The informative text has no format of its own: keep the receiver's words from being read
    // as markup.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
      label->setTextFormat(Qt::PlainText);
  }
  // The result code is dropped, so onClose cannot tell which button closed the box.
  if (onClose) QObject::connect(box, &QMessageBox::finished, box, [onClose = std::move(onClose)] { onClose(); });
  return box;
}

// failure and shown are captured by reference and used long after this returns, so they must live
// as long as owner, as its members do. Closing the previous box runs its handler at once, while
// shown still points to it: the old text is cleared first and the new one stored afterwards.
void showFailure(QWidget* owner, const std::string& text, std::optional<std::string>& failure,
                 QPointer<QMessageBox>& shown) {
  // The one replaced closes first, so that its closing clears the failure it told, not this one.
  if (shown) shown->close();
  failure = text;
  auto* box = alert(owner, QStringLiteral("failure"), QStringLiteral("Couldn't Do That"), qs(text));
  box->setIcon(QMessageBox::Warning);
  box->addButton(QMessageBox::Ok);
  // In the owner's context: it never runs once the owner, and so the members, are gone.
  QObject::connect(box, &QMessageBox::finished, owner, [&failure, &shown, box] {
    // A box that is no longer the one shown leaves the failure alone, since the text then belongs
    // to its successor.
    if (shown == box) failure.reset();
  });
  // Set before the box opens, because the handler above compares against it when the box closes.
  shown = box;
  box->open();
}

}  // namespace qel_dongles

#include "model/dongle_texts.h"
#include "model/source_type.h"

// Gives the newest time among the receiver's configs whose feed serves the job: with two heard at
// 10:00 and 10:05 the answer is 10:05. Configs without a feed, or missing from lastHeard, are
// passed over. There is no value when there is no job or when none of its configs has been heard.
std::optional<QelDate> qelDongleJobLastHeard(const QelReceiver& receiver,
                                             const std::unordered_map<QelUuid, QelDate>& lastHeard,
                                             std::optional<QelDongleRole> job) {
  if (!job) return std::nullopt;
  const std::vector<QelFeed> feeds = qelDongleRoleFeeds(*job);
  std::optional<QelDate> latest;
  for (const auto& config : receiver.configs) {
    const auto feed = qelNetworkConfigTypeFeed(config.type);
    if (!feed || std::find(feeds.begin(), feeds.end(), *feed) == feeds.end()) continue;
    const auto found = lastHeard.find(config.id);
    if (found != lastHeard.end() && (!latest || found->second > *latest)) latest = found->second;
  }
  return latest;
}
