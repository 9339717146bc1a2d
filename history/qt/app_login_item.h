#pragma once
// The application's login item on Linux: an XDG autostart entry "<id>.desktop" in the user's
// autostart folder ($XDG_CONFIG_HOME/autostart, usually ~/.config/autostart) whose Exec line
// starts this executable. It is enabled when the entry exists, starts this executable and is not
// hidden or switched off. Linux asks no approval for autostart entries, so requiresApproval never
// occurs; notFound stands for a missing configuration folder.

#include <QtCore/QString>

#include <memory>

#include "history/qt/login_item.h"

class QelAppLoginItem final : public QelLoginItem {
 public:
  // The entry "tolvane.desktop" for this executable in the user's autostart folder.
  QelAppLoginItem();
  // The entry "<appId>.desktop" for the program at executablePath in autostartDirectory.
  QelAppLoginItem(QString autostartDirectory, QString executablePath,
                  QString appId = QStringLiteral("tolvane"));

  // The login item of this application, or none where the user has no configuration folder to
  // hold autostart entries (its state is then unavailable).
  static std::unique_ptr<QelAppLoginItem> makeForThisApplication();
  // The user's autostart folder; empty when there is no configuration folder.
  static QString userAutostartDirectory();

  QString entryPath() const;

  Status status() const override;
  void setEnabled(bool enabled) override;
  // Linux has no settings page that approves login items (approval is never needed), so there
  // is nothing to open: does nothing.
  void openSystemSettings() override {}

  // The text of the entry that starts this item's program.
  QByteArray entryText() const;

 private:
  QString directory;
  QString executablePath;
  QString appId;
};
