#pragma once
// Copies a secret (a receiver's admin code) to the clipboard: marked for clipboard managers as a
// password so that they neither keep nor show it, and taken off the clipboard again after
// kClearDelay seconds if it is still what the clipboard holds. Only the latest copy clears: an
// earlier copy's pending clear does nothing once a newer copy was made, so a copy never ends
// sooner than its own delay. The clear runs whether or not the view that copied is still there.
//
// Main thread only.

#include <QtCore/QString>

#include <cstdint>

class QClipboard;
class QelDelayQueue;

class QelSecretClipboard {
 public:
  QelSecretClipboard() = delete;

  static constexpr double kClearDelay = 60;
  // The MIME type password managers and clipboard managers on the desktop read as "do not keep".
  static constexpr const char* kPasswordHintType = "x-kde-passwordManagerHint";

  static void copy(QClipboard& clipboard, const QString& secret, QelDelayQueue& delays);
};
