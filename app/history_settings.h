#pragma once
// The Settings window's History page: whether Tolvane records what its sources hear (stopping is
// confirmed first), how long history is kept (shortening is confirmed first, because it deletes;
// Forever and longer periods apply at once), keeping the computer awake while recording, how big
// the history is, since when it records and how many reports it holds, deleting everything
// (confirmed) and deleting a damaged file that was set aside.
//
// Every setting lives in the history facade; the page keeps only its dialogs, the last size
// report and a counter: each change the page makes adds one, which reads the size again (the last
// answer to arrive is shown). The page redraws when the facade announces a change. Main thread.

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>

#include <cstdint>
#include <functional>
#include <optional>

#include "history/history_size.h"
#include "ui/controls/page_column.h"

class QComboBox;
class QelHistory;
class QelSwitchToggle;

class QelHistorySettings : public QelPageColumn {
  Q_OBJECT

 public:
  // The retention choices in days, in the order offered; 0 keeps history forever.
  static constexpr int kKeepChoices[] = {7, 30, 90, 365, 0};

  explicit QelHistorySettings(QelHistory& history, QWidget* parent = nullptr);

  // "7 days", "1 year", "Forever".
  static QString keepChoiceText(int days);
  // "Keep only the last 30 days?", "Keep only the last year?".
  static QString shorterKeepTitle(int days);
  // "12.3 MB"; "—" without a report.
  static QString sizeText(const std::optional<QelHistorySize>& size);
  // "2.5 million", "12,345", "None", "Nothing recorded yet"; "—" without a report. In the user's
  // locale.
  static QString reportsText(const std::optional<QelHistorySize>& size);
  // "3 March", with the year when it is not the year of `now` (ms since 1970).
  static QString sinceText(int64_t since, int64_t now);
  // The footers for the recording state.
  static QString recordingFooter(bool recording);
  static QString storageFooter(bool recording);

  // What the user does, as the controls do it.
  void setRecordHistory(bool on);
  void pickKeepDays(int days);
  void confirmDeleteAll();

  int refreshCount() const { return refresh_; }
  const std::optional<QelHistorySize>& size() const { return size_; }
  const std::optional<int>& shorterKeep() const { return shorterKeep_; }
  // The dialog presented, or null.
  QMessageBox* presentedDialog() const { return dialog_; }
  QelSwitchToggle* recordSwitch() const { return record_; }
  QComboBox* keepPicker() const { return keep_; }
  QelSwitchToggle* keepAwakeSwitch() const { return keepAwake_; }

 Q_SIGNALS:
  // A size report was stored.
  void sizeRead();

 private:
  void bumpRefresh();
  void readSize();
  void rebuild();
  QWidget* damagedNotice();
  // Presents a confirmation with one destructive action.
  void confirm(const QString& title, const QString& message, const QString& action, const char* name,
               std::function<void()> onConfirm, std::function<void()> onDismiss = {});

  QelHistory& history_;
  std::optional<QelHistorySize> size_;
  int refresh_ = 0;
  std::optional<int> shorterKeep_;
  QPointer<QMessageBox> dialog_;
  QelSwitchToggle* record_ = nullptr;
  QComboBox* keep_ = nullptr;
  QelSwitchToggle* keepAwake_ = nullptr;
};
