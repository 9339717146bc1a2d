/*
 * Keeps one message and shows it as a header with, while open, a body below. A change of open
 * state, matched aircraft, revealed text or the free-text setting ends in rebuild(), which
 * refreshes the header, drops the old body, builds a new one if the row is open and emits
 * heightChanged. A new time goes through refreshHeader() alone, so the body's widgets stay. A
 * click on the header only calls the caller's action; the row opens or closes when setExpanded()
 * is called.
 */
#include "ui/messages/message_row.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include "common/qt/settings.h"
#include "texts/datalink_sections.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/track_details.h"
#include "ui/controls/wrap_anywhere_label.h"
#include "ui/messages/message_row_texts.h"
#include "ui/messages/message_symbols.h"
#include "ui/theme/theme.h"

// Members are initialised in the order the class declares them, so message_ is filled before
// category_ is computed from it. The parameter itself has been moved from by then.
QelMessageRow::QelMessageRow(QelDatalinkMessage message, QelDate now, QelTrackRef track, bool isExpanded,
                             bool isCompact, bool showsClockTime, Actions actions, QelSettings& settings,
                             QWidget* parent)
    : QWidget(parent),
      message_(std::move(message)),
      category_(qelDatalinkCategory(message_)),
      now_(now),
      track_(std::move(track)),
      isExpanded_(isExpanded),
      isCompact_(isCompact),
      showsClockTime_(showsClockTime),
      actions_(std::move(actions)),
      settings_(settings),
      column_(new QVBoxLayout(this)),
      headerButton_(new QelMessageRowHeaderButton(this)) {
  column_->setContentsMargins(0, 2, 0, 2);
  column_->setSpacing(6);
  column_->addWidget(headerButton_);
  connect(headerButton_, &QAbstractButton::clicked, this, [this] {
    if (actions_.onToggle) actions_.onToggle();
  });
  // The filler runs each time the menu is asked for, not here.
  headerButton_->setMenuFiller([this](QMenu& menu) { fillKindTagMenu(menu, message_, actions_.onOpenLink); });
  // Switching the setting on shows every free-text message's text at once.
  connect(&settings_, &QelSettings::valueChanged, this, [this](const QString& key) {
    if (key == QLatin1String(kShowFreeTextKey)) rebuild();
  });
  rebuild();
}

void QelMessageRow::fillKindTagMenu(QMenu& menu, const QelDatalinkMessage& message,
                                    const std::function<void(const QUrl&)>& onOpenLink) {
  if (message.label) {
    QAction* line = menu.addAction(QString::fromStdString(*message.label + ": " + acarsLabelName(*message.label)));
    // Disabled because the line only informs; there is nothing to choose.
    line->setEnabled(false);
  }
  if (onOpenLink) {
    QAction* research = menu.addAction(QelMessageSymbols::icon("book", menu.palette().color(QPalette::WindowText), 16),
                                       QStringLiteral("ACARS Label Research"));
    // The function is copied into the lambda because the parameter is only a reference and may be
    // gone when the entry is chosen. With the menu as context, the connection ends with the menu.
    QObject::connect(research, &QAction::triggered, &menu, [onOpenLink] {
      onOpenLink(QUrl(QString::fromUtf8(kQelAcarsLabelDocumentationUrl.data(), qsizetype(kQelAcarsLabelDocumentationUrl.size()))));
    });
  }
}

bool QelMessageRow::showFreeText() const { return settings_.boolValue(QLatin1String(kShowFreeTextKey), true); }

bool QelMessageRow::hidesText() const {
  return QelMessageRowTexts::hidesText(category_, showFreeText(), revealsText_);
}

// Works one way: no method sets the flag back, so closing and opening the row keeps the text in
// view. Listeners get textRevealed before the heightChanged that rebuild() sends.
void QelMessageRow::revealText() {
  if (revealsText_) return;
  revealsText_ = true;
  Q_EMIT textRevealed();
  rebuild();
}

void QelMessageRow::setNow(QelDate now) {
  if (now == now_) return;
  now_ = now;
  refreshHeader();
}

void QelMessageRow::setExpanded(bool expanded) {
  if (expanded == isExpanded_) return;
  isExpanded_ = expanded;
  rebuild();
}

void QelMessageRow::setTrack(QelTrackRef track) {
  // Rebuilds only when a match appears, disappears or becomes another aircraft. None to none, or
  // id 5 to a newer snapshot of id 5, just stores the reference and leaves the body alone; id 5 to
  // id 7 rebuilds.
  if (bool(track) == bool(track_) && (!track || track->id == track_->id)) {
    track_ = std::move(track);
    return;
  }
  track_ = std::move(track);
  rebuild();
}

void QelMessageRow::refreshHeader() {
  QelMessageRowHeader::Options options;
  options.hasTrack = bool(track_);
  options.isExpanded = isExpanded_;
  options.isCompact = isCompact_;
  options.showsClockTime = showsClockTime_;
  options.showFreeText = showFreeText();
  options.revealsText = revealsText_;
  headerButton_->setHeader(QelMessageRowHeader::make(message_, category_, now_, options));
}

void QelMessageRow::rebuild() {
  refreshHeader();
  if (body_) {
    column_->removeWidget(body_);
    // Deleted later and not at once, because revealText() arrives here from a click on a button
    // inside this very body, which must outlive its own signal.
    body_->deleteLater();
    body_ = nullptr;
    // These point into the old body and are handed out by the getters, so they are cleared with
    // it; null means the part is not shown.
    text_ = nullptr;
    showText_ = nullptr;
    details_ = nullptr;
    showAircraft_ = nullptr;
    explanation_ = nullptr;
  }
  if (isExpanded_) {
    body_ = new QWidget(this);
    auto* parts = new QVBoxLayout(body_);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(6);
    // An empty text counts as none: neither the button nor the label appears.
    if (message_.text && !message_.text->empty()) {
      if (hidesText()) {
        showText_ = new QelCapsuleButton(QStringLiteral("Show Text"), "", QelCapsuleButtonStyle::Prominence::secondary, body_);
        connect(showText_, &QAbstractButton::clicked, this, &QelMessageRow::revealText);
        parts->addWidget(showText_, 0, Qt::AlignLeft);
      } else {
        // A raw text may run long with no space at all; it wraps anywhere then.
        text_ = new QelWrapAnywhereLabel(QString::fromStdString(*message_.text), body_);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font brings its own size, so it is set to that of the header's
        // summary.
        mono.setPointSizeF(QelMessageRowHeader::summaryFont().pointSizeF());
        text_->setFont(mono);
        parts->addWidget(text_);
      }
    }
    details_ = new QelTrackDetails(settings_, body_);
    // The second argument has three states: nothing when the message carries no aircraft address,
    // otherwise true or false for whether a track is matched.
    details_->setContent(qelDetailSections(message_, message_.aircraftAddress ? std::optional(bool(track_)) : std::nullopt),
                         QLatin1String(kDetailsExpandedKey));
    connect(details_, &QelTrackDetails::heightChanged, this, &QelMessageRow::heightChanged);
    parts->addWidget(details_);
    if (!isCompact_) {
      if (track_ && actions_.onShowAircraft) {
        showAircraft_ = new QelCapsuleButton(QStringLiteral("Show Aircraft"), "scope",
                                             QelCapsuleButtonStyle::Prominence::secondary, body_);
        connect(showAircraft_, &QAbstractButton::clicked, this, [this] {
          // Reads track_ at the click, so the action gets the latest snapshot that setTrack()
          // stored without a rebuild.
          if (track_ && actions_.onShowAircraft) actions_.onShowAircraft(*track_);
        });
        parts->addWidget(showAircraft_, 0, Qt::AlignLeft);
      } else if (const auto why = QelMessageRowTexts::unmatchedExplanation(message_)) {
        auto* line = new QWidget(body_);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* mark = new QLabel(line);
        mark->setPixmap(QelMessageSymbols::icon("questionmark.circle", palette().color(QPalette::PlaceholderText), 14)
                            .pixmap(14, 14));
        row->addWidget(mark, 0, Qt::AlignTop);
        explanation_ = new QLabel(QString::fromStdString(*why), line);
        explanation_->setTextFormat(Qt::PlainText);
        explanation_->setWordWrap(true);
        explanation_->setFont(QelTheme::subheadlineDigitsFont());
        explanation_->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(explanation_, 1);
        parts->addWidget(line);
      }
    }
    column_->addWidget(body_);
  }
  updateGeometry();
  // Sent after every rebuild, even when the height came out the same.
  Q_EMIT heightChanged();
}
