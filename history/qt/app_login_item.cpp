/*
 * Turns starting at login on and off by writing, removing and reading one small desktop entry
 * file. Nothing is cached: status reads the file afresh on each call, so changes made outside the
 * program show up. Writing and reading meet in the executable path, which entryText escapes into
 * the Exec line and status decodes again to compare with its own.
 */
#include "history/qt/app_login_item.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

#include <string>
#include <utility>

#include "history/qt/autostart_entry.h"

namespace app_login_item_detail {

// Entries larger than this are not ours; they are not read whole into memory.
constexpr qint64 kMaxEntrySize = 64 * 1024;

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace app_login_item_detail

QelAppLoginItem::QelAppLoginItem()
    : QelAppLoginItem(userAutostartDirectory(), QCoreApplication::applicationFilePath()) {}

QelAppLoginItem::QelAppLoginItem(QString autostartDirectory, QString executablePath, QString appId)
    : directory(std::move(autostartDirectory)),
      executablePath(std::move(executablePath)),
      appId(std::move(appId)) {}

std::unique_ptr<QelAppLoginItem> QelAppLoginItem::makeForThisApplication() {
  if (userAutostartDirectory().isEmpty()) return nullptr;
  return std::make_unique<QelAppLoginItem>();
}

QString QelAppLoginItem::userAutostartDirectory() {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (config.isEmpty()) return {};
  return config + QStringLiteral("/autostart");
}

QString QelAppLoginItem::entryPath() const {
  if (directory.isEmpty()) return {};
  return directory + QLatin1Char('/') + appId + QStringLiteral(".desktop");
}

QByteArray QelAppLoginItem::entryText() const {
  // The path is escaped twice: /opt/a$b becomes /opt/a\$b inside quotes, then /opt/a\\$b as the
  // backslash is doubled. A relative path or a control character gives no value, and the empty
  // text makes setEnabled throw.
  const auto exec = qelDesktopExecValue(app_login_item_detail::utf8(executablePath));
  if (!exec) return {};
  QByteArray text = "[Desktop Entry]\n"
                    "Type=Application\n"
                    "Version=1.0\n"
                    "Name=Tolvane\n";
  text += "Exec=" + QByteArray::fromStdString(*exec) + "\n";
  text += "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
  return text;
}

QelLoginItem::Status QelAppLoginItem::status() const {
  using namespace app_login_item_detail;
  if (directory.isEmpty()) return Status::notFound;
  QFile file(entryPath());
  // isFile is false for a missing entry and for a folder, so both count as not registered.
  if (!QFileInfo(file).isFile() || file.size() > kMaxEntrySize ||
      !file.open(QIODevice::ReadOnly))
    return Status::notRegistered;
  const QByteArray bytes = file.read(kMaxEntrySize);
  const std::string_view text(bytes.constData(), size_t(bytes.size()));

  // An entry that starts another program (or an older copy of this one) is not this login item.
  const auto exec = qelDesktopEntryValue(text, "Exec");
  const auto arguments = exec ? qelDesktopExecArguments(*exec) : std::nullopt;
  // Only the program is compared; arguments after it don't matter. An Exec value that can't be
  // parsed also ends here.
  if (!arguments || arguments->empty() || arguments->front() != utf8(executablePath))
    return Status::notRegistered;
  // Desktops switch an entry off without removing it.
  if (qelDesktopEntryBool(qelDesktopEntryValue(text, "Hidden")) == true) return Status::notRegistered;
  // A missing or odd value is neither true nor false, so an entry without this key stays enabled.
  if (qelDesktopEntryBool(qelDesktopEntryValue(text, "X-GNOME-Autostart-enabled")) == false)
    return Status::notRegistered;
  return Status::enabled;
}

void QelAppLoginItem::setEnabled(bool enabled) {
  if (directory.isEmpty())
    throw QelLoginItemError("There is no folder for applications that open at login.");
  const QString path = entryPath();
  if (!enabled) {
    // exists follows symbolic links and is false when the target is gone; the second test lets
    // such a dangling link be removed too. With no entry at all there is nothing to do.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return;
    QFile file(path);
    if (!file.remove())
      throw QelLoginItemError(("The login item couldn't be removed: " + file.errorString())
                                  .toUtf8()
                                  .toStdString());
    return;
  }

  // Made before the folder, so a path that can't be written leaves the disk untouched.
  const QByteArray text = entryText();
  if (text.isEmpty())
    throw QelLoginItemError("The application's location can't be written into a login item.");
  if (!QDir().mkpath(directory))
    throw QelLoginItemError("The folder for applications that open at login couldn't be made.");
  // Written beside the entry and renamed over it, so a failure never leaves half an entry.
  QSaveFile file(path);
  // The first failure skips the rest; without a commit, QSaveFile discards its temporary file and
  // the old entry stays.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
    throw QelLoginItemError(("The login item couldn't be written: " + file.errorString())
                                .toUtf8()
                                .toStdString());
}
