/*
 * Keeps one login name per settings store: a stored name that passes the check is returned as it
 * is, and otherwise a new one is drawn character by character, written back and returned, so the
 * next call finds it.
 */
#include "feeds/ogn/ogn_login_name.h"

#include <QtCore/QRandomGenerator>

#include "common/qt/settings.h"

bool QelOgnLoginName::isValid(std::string_view name) {
  if (name.size() != kPrefix.size() + 5 || name.substr(0, kPrefix.size()) != kPrefix) return false;
  for (const char c : name.substr(kPrefix.size()))
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::string QelOgnLoginName::loginCallsign(QelSettings& settings, const std::function<int()>& random) {
  const QString key = QString::fromUtf8(kSettingsKey.data(), qsizetype(kSettingsKey.size()));
  if (const auto stored = settings.utf8String(key); stored && isValid(*stored)) return *stored;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name(kPrefix);
  for (int i = 0; i < 5; ++i) {
    const int pick = random ? random() : int(QRandomGenerator::system()->bounded(int(alphabet.size())));
    // The remainder brings a pick past the alphabet back into range: 37 gives index 1, 'B'.
    name += alphabet[size_t(pick) % alphabet.size()];
  }
  settings.setString(key, QString::fromStdString(name));
  return name;
}
