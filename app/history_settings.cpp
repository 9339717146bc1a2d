/*
 * Builds the History settings page, with a Recording section for the switches and the keeping
 * period and a Storage section for figures and deletion. The controls write to history_, whose
 * change signals lead back to rebuild, so the page shows what history_ holds. Stopping the
 * recording, shortening the period and deleting all history go through confirm first and take
 * effect in its callback. The storage figures arrive separately: readSize asks for them, and the
 * answer lands in size_ and redraws the page.
 */
#include "app/history_settings.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>

#include "app/sources_window/form_rows.h"
#include "history/qt/history.h"
#include "ui/controls/group_box.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_label.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/switch_toggle.h"
#include "ui/theme/theme.h"

namespace history_settings_detail {

// SI units count in thousands, so 1,500,000 bytes read "1.5 MB" in an English locale.
QString fileSizeText(int64_t bytes) {
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// A labelled figure of the Storage section: the settings label with its symbol and colour, and
// the figure at the trailing side.
QWidget* figureRow(QelSettingsLabel* label, const QString& figure) {
  auto* value = new QelSettingsText(figure, QelSettingsFonts::body(), QelSettingsText::Tone::secondary);
  value->setObjectName(QStringLiteral("value"));
  value->setTrailingAlignment(true);
  QWidget* row = QelForm::labelRow(label, value);
  // The row takes the label's title as its object name, so rows that share the name "value" for
  // their figure can still be told apart.
  row->setObjectName(label->title());
  return row;
}

}  // namespace history_settings_detail

using namespace history_settings_detail;

QelHistorySettings::QelHistorySettings(QelHistory& history, QWidget* parent) : QelPageColumn(parent), history_(history) {
  setObjectName(QStringLiteral("historySettings"));
  for (auto signal : {&QelHistory::statusChanged, &QelHistory::damagedFileChanged, &QelHistory::recordHistoryChanged,
                      &QelHistory::keepHistoryDaysChanged, &QelHistory::keepMacAwakeWhileRecordingChanged})
    connect(&history_, signal, this, &QelHistorySettings::rebuild);
  // Drawn before the size is asked for, so the page appears at once with dashes for the figures
  // and fills them in when the answer comes.
  rebuild();
  readSize();
}

// 0 stands for no limit, not for keeping nothing. Values other than 0 and 365 are spelled out, so
// 30 gives "30 days".
QString QelHistorySettings::keepChoiceText(int days) {
  if (days == 365) return QStringLiteral("1 year");
  if (days == 0) return QStringLiteral("Forever");
  return QStringLiteral("%1 days").arg(days);
}

// Gives "Keep only the last year?" for 365 and "Keep only the last 30 days?" for 30. pickKeepDays
// never asks it about 0, since keeping forever shortens nothing.
QString QelHistorySettings::shorterKeepTitle(int days) {
  const QString period = days == 365 ? tr("year") : tr("%1 days").arg(days);
  return tr("Keep only the last %1?").arg(period);
}

QString QelHistorySettings::sizeText(const std::optional<QelHistorySize>& size) {
  return size ? fileSizeText(size->bytes) : QStringLiteral("\u2014");
}

// A dash means the size is not known, which differs from a known count of zero. From a million up
// the count is shortened, so 1,234,567 gives "1.2 million", while 999,999 is written out in full.
// Zero reports read "None" when there is a start date and "Nothing recorded yet" when there is
// none.
QString QelHistorySettings::reportsText(const std::optional<QelHistorySize>& size) {
  if (!size) return QStringLiteral("\u2014");
  const QLocale locale;
  if (size->reports >= 1000000) return locale.toString(double(size->reports) / 1e6, 'f', 1) + QStringLiteral(" million");
  if (size->reports < 1) return size->since ? QStringLiteral("None") : QStringLiteral("Nothing recorded yet");
  return locale.toString(qlonglong(size->reports));
}

// Both times are turned into local dates before their years are compared. The year is left out
// only when it is the current one, so a start on 31 December gains its year the next day.
QString QelHistorySettings::sinceText(int64_t since, int64_t now) {
  const QDate date = QDateTime::fromMSecsSinceEpoch(since).date();
  const bool sameYear = date.year() == QDateTime::fromMSecsSinceEpoch(now).date().year();
  return QLocale().toString(date, sameYear ? QStringLiteral("d MMMM") : QStringLiteral("d MMMM yyyy"));
}

QString QelHistorySettings::recordingFooter(bool recording) {
  if (!recording)
    return QStringLiteral(
        "Not recording: Tolvane keeps only the last six hours, so the map can show the last hour and a weather "
        "balloon's flight when it opens. Anything older is deleted. None of it is ever sent anywhere.");
  return QStringLiteral(
      "Tolvane records what your sources hear, on this device, and never sends it anywhere. It keeps recording "
      "with its windows hidden. Keep This Device Awake stops the device sleeping when it's idle, while it's on "
      "power; on battery it sleeps as usual until it's plugged in again. Nothing keeps a laptop awake with its lid "
      "closed, or through a restart or a power cut, but Open at Login, in General, brings Tolvane back after a "
      "restart.");
}

QString QelHistorySettings::storageFooter(bool recording) {
  // Linux backup tools share no "leave this folder out" mark, so the page promises nothing about
  // backups.
  if (!recording) return {};
  return QStringLiteral(
      "History older than Keep History For is deleted. To leave a source out of history, switch off Record in "
      "History on its page in Sources.");
}

// Follows a changed setting or a finished deletion, either of which can alter the Storage figures.
void QelHistorySettings::bumpRefresh() {
  ++refresh_;
  readSize();
}

void QelHistorySettings::readSize() {
  history_.refreshLoginItemState();
  // The answer may come after the page has closed, so the callback holds a guarded pointer and
  // does nothing once the page is gone.
  QPointer<QelHistorySettings> self(this);
  // Answers come back in the order asked, so the last one to arrive is the newest read.
  history_.size([self](std::optional<QelHistorySize> size) {
    if (!self) return;
    // Until this point the earlier figures stay on the page. An answer without a size puts the
    // dashes back.
    self->size_ = std::move(size);
    self->rebuild();
    // Sent after the redraw, so a listener finds the new figures already on the page.
    Q_EMIT self->sizeRead();
  });
}

// Switching on deletes nothing and takes effect at once; switching off has to be confirmed.
void QelHistorySettings::setRecordHistory(bool on) {
  if (on) {
    history_.setRecordHistory(true);
    bumpRefresh();
    return;
  }
  // Off is asked first; the switch keeps showing the facade's value meanwhile.
  if (record_) record_->setOn(history_.recordHistory());
  // No dismissal callback is passed: nothing has been stored yet, and the switch was already put
  // back above.
  confirm(tr("Stop recording history?"),
          tr("Tolvane keeps only the last six hours, which the map shows when it opens. Everything older is deleted, "
             "and this can't be undone."),
          tr("Stop Recording"), "stopRecording", [this] {
            history_.setRecordHistory(false);
            bumpRefresh();
          });
}

// Only a shorter period is confirmed, because it deletes history. 0 counts as longer than any
// number of days: going from 365 to 30 or from 0 to 365 asks first, while going from 30 to 365 or
// to 0 is stored at once. Picking the current period again also skips the question.
void QelHistorySettings::pickKeepDays(int days) {
  const int current = history_.keepHistoryDays();
  if (days != 0 && (current == 0 || days < current)) {
    shorterKeep_ = days;
    // rebuild selects the entry from history_, not from shorterKeep_, so the menu falls back to
    // the stored period while the question is open.
    if (keep_) rebuild();  // the picker goes on showing the current period
    confirm(shorterKeepTitle(days), tr("Everything Tolvane recorded before then is deleted. This can't be undone."),
            tr("Delete Older History"), "shortenHistory",
            [this] {
              if (shorterKeep_) {
                history_.setKeepHistoryDays(*shorterKeep_);
                bumpRefresh();
              }
              shorterKeep_.reset();
            },
            [this] { shorterKeep_.reset(); });
    return;
  }
  history_.setKeepHistoryDays(days);
  bumpRefresh();
}

// The deletion reports back through a callback, and the figures are read again only then; reading
// them right after the call could still count the old history.
void QelHistorySettings::confirmDeleteAll() {
  confirm(tr("Delete everything Tolvane has recorded?"), tr("This can't be undone."), tr("Delete All History"),
          "deleteAllHistory", [this] {
            QPointer<QelHistorySettings> self(this);
            history_.deleteAll([self] {
              if (self) self->bumpRefresh();
            });
          });
}

// Shared by the three questions of this page. onConfirm runs only for the action button; Cancel,
// Escape and closing the box all count as dismissal, for which onDismiss may be left empty.
void QelHistorySettings::confirm(const QString& title, const QString& message, const QString& action,
                                 const char* name, std::function<void()> onConfirm, std::function<void()> onDismiss) {
  // One question at a time: an earlier box is closed first, and its own finished handler treats
  // that as a dismissal.
  if (dialog_) dialog_->close();
  auto* box = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::Cancel, this);
  box->setObjectName(QString::fromLatin1(name));
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(message);
  QPushButton* confirmButton = box->addButton(action, QMessageBox::DestructiveRole);
  // Return then picks Cancel, so a stray key press does not delete history.
  box->setDefaultButton(QMessageBox::Cancel);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = box;
  connect(box, &QMessageBox::finished, this,
          [this, box, confirmButton, onConfirm = std::move(onConfirm), onDismiss = std::move(onDismiss)] {
            // The clicked button is compared instead of the result code, because a button added
            // with its own text has no standard code to test for.
            const bool confirmed = box->clickedButton() == confirmButton;
            // Cleared before the callbacks, so one of them could open another question without
            // closing this box again. The comparison leaves a newer box in place.
            if (dialog_ == box) dialog_ = nullptr;
            if (confirmed) {
              onConfirm();
            } else if (onDismiss) {
              onDismiss();
            }
          });
  // Returns without waiting for the answer, so whatever a caller writes after confirm runs before
  // the user has chosen.
  box->open();
}

// Needs history_ to have a damaged file, as it is dereferenced unchecked; rebuild tests for one
// before calling.
QWidget* QelHistorySettings::damagedNotice() {
  const std::filesystem::path file = *history_.damagedFile();
  std::error_code error;
  // With an error code this overload does not throw. On failure it returns the largest unsigned
  // value, which is why the text below puts 0 in its place.
  const auto bytes = std::filesystem::file_size(file, error);
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("damagedNotice"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset, QelForm::kHorizontalInset,
                             QelForm::kVerticalInset);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  auto* title = QelPlainLabel::make(tr("History was damaged and was set aside"), QelSettingsFonts::body(), row);
  auto* detail = QelPlainLabel::make(tr("%1 \u00B7 %2")
                                         .arg(QString::fromStdString(file.filename().string()),
                                              fileSizeText(error ? 0 : int64_t(bytes))),
                                     QelSettingsFonts::caption(), row);
  detail->setObjectName(QStringLiteral("damagedFile"));
  QelPlainLabel::setSecondary(detail);
  column->addWidget(title);
  column->addWidget(detail);
  layout->addLayout(column);
  layout->addStretch(1);
  auto* remove = new QPushButton(tr("Delete"), row);
  remove->setObjectName(QStringLiteral("deleteDamaged"));
  remove->setFlat(true);
  QPalette red = remove->palette();
  red.setColor(QPalette::ButtonText, QelTheme::badTint.resolved(red));
  remove->setPalette(red);
  // The notice is not removed here. It goes when damagedFileChanged brings a rebuild that finds no
  // damaged file.
  connect(remove, &QPushButton::clicked, this, [this] { history_.deleteDamagedFile(); });
  layout->addWidget(remove, 0, Qt::AlignVCenter);
  return row;
}

// Makes every control anew and points record_, keep_ and keepAwake_ at the new ones, so those
// pointers must not be kept elsewhere across a rebuild.
void QelHistorySettings::rebuild() {
  QVBoxLayout* blocks = nullptr;
  QWidget* content = QelPageColumn::makeContent(22, &blocks);
  const bool recording = history_.recordHistory();

  std::vector<QWidget*> rows;
  const QelHistoryStatus& status = history_.status();
  // Only these two states get a line at the top of the section; in any other, the status text is
  // not shown.
  if (status.value == QelHistoryStatus::Case::paused || status.value == QelHistoryStatus::Case::readOnly)
    rows.push_back(QelForm::problem(QString::fromStdString(status.text), QelSettingsFonts::subheadline()));
  if (history_.damagedFile()) rows.push_back(damagedNotice());

  record_ = QelForm::toggle(tr("Record History"), recording);
  // Connected after the switch has its starting value, so drawing the page does not itself call
  // setRecordHistory.
  connect(record_, &QAbstractButton::toggled, this, &QelHistorySettings::setRecordHistory);
  rows.push_back(QelForm::labelRow(new QelSettingsLabel(QStringLiteral("Record History"), "clock.arrow.circlepath",
                                               QelTheme::aircraftTint.resolved(palette())),
                          record_));

  std::vector<QString> labels;
  // Stays -1 when the stored period is not among kKeepChoices, so that no entry is passed off as
  // the current one.
  int selected = -1;
  const int days = history_.keepHistoryDays();
  for (int i = 0; i < int(std::size(kKeepChoices)); ++i) {
    labels.push_back(keepChoiceText(kKeepChoices[i]));
    if (kKeepChoices[i] == days) selected = i;
  }
  keep_ = QelForm::menu(tr("Keep History For"), labels, selected);
  keep_->setEnabled(recording);
  // activated fires only when the user picks an entry, not when code selects one. The index fits
  // kKeepChoices because the labels were added in the same order.
  connect(keep_, &QComboBox::activated, this, [this](int index) { pickKeepDays(kKeepChoices[index]); });
  rows.push_back(QelForm::labelRow(
      new QelSettingsLabel(QStringLiteral("Keep History For"), "calendar", QelTheme::gpsTint.resolved(palette())),
      keep_));

  keepAwake_ = QelForm::toggle(tr("Keep This Device Awake While Recording"), history_.keepMacAwakeWhileRecording());
  keepAwake_->setEnabled(recording);
  connect(keepAwake_, &QAbstractButton::toggled, this,
          [this](bool on) { history_.setKeepMacAwakeWhileRecording(on); });
  rows.push_back(QelForm::row(tr("Keep This Device Awake While Recording"), keepAwake_));

  auto* recordingSection = QelForm::section(tr("Recording"), recordingFooter(recording), rows);
  recordingSection->setObjectName(QStringLiteral("recording"));
  blocks->addWidget(recordingSection);

  std::vector<QWidget*> storage;
  const QPalette& colours = palette();
  storage.push_back(figureRow(new QelSettingsLabel(QStringLiteral("Size"), "internaldrive",
                                                   QelTheme::neutralTint.resolved(colours)),
                              sizeText(size_)));
  // The row is left out until a start is known. The current time comes from history_ too, so the
  // date is judged by the same clock.
  if (size_ && size_->since)
    storage.push_back(figureRow(new QelSettingsLabel(QStringLiteral("Recorded Since"), "calendar.badge.clock",
                                                     QelTheme::stationTint.resolved(colours)),
                                sinceText(size_->since->unixMillis(), history_.clockMillis())));
  storage.push_back(figureRow(
      new QelSettingsLabel(QStringLiteral("Reports"), "number", QelTheme::droneTint.resolved(colours)),
      reportsText(size_)));
  auto* deleteAll = new QPushButton(tr("Delete All History\u2026"));
  deleteAll->setObjectName(QStringLiteral("deleteAll"));
  deleteAll->setFlat(true);
  QPalette red = deleteAll->palette();
  red.setColor(QPalette::ButtonText, QelTheme::badTint.resolved(red));
  deleteAll->setPalette(red);
  connect(deleteAll, &QPushButton::clicked, this, &QelHistorySettings::confirmDeleteAll);
  auto* deleteRow = new QWidget;
  auto* deleteLayout = new QHBoxLayout(deleteRow);
  deleteLayout->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset / 2, QelForm::kHorizontalInset,
                                   QelForm::kVerticalInset / 2);
  deleteAll->setParent(deleteRow);
  deleteLayout->addWidget(deleteAll);
  deleteLayout->addStretch(1);
  storage.push_back(deleteRow);
  const QString footer = storageFooter(recording);
  // An empty text becomes no footer at all, instead of an empty one under the section.
  auto* storageSection =
      QelForm::section(tr("Storage"), footer.isEmpty() ? std::nullopt : std::optional<QString>(footer), storage);
  storageSection->setObjectName(QStringLiteral("storage"));
  blocks->addWidget(storageSection);
  blocks->addStretch(1);
  // The page is swapped only once it is complete.
  setContent(content);
}
