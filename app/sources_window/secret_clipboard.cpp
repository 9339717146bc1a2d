#include "app/sources_window/secret_clipboard.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QClipboard>

#include "world/deferred_task.h"

namespace secret_clipboard_detail {

// The latest copy; a pending clear of any other does nothing.
uint64_t latestCopy = 0;

}  // namespace secret_clipboard_detail

void QelSecretClipboard::copy(QClipboard& clipboard, const QString& secret, QelDelayQueue& delays) {
  clipboard.clear();
  auto* data = new QMimeData;
  data->setText(secret);
  data->setData(QString::fromLatin1(kPasswordHintType), QByteArrayLiteral("secret"));
  clipboard.setMimeData(data);
  const uint64_t token = ++secret_clipboard_detail::latestCopy;
  QPointer<QClipboard> guarded(&clipboard);
  delays.schedule(kClearDelay, [guarded, secret, token] {
    if (!guarded || token != secret_clipboard_detail::latestCopy) return;
    // Something else copied since: that is the user's, and stays.
    if (guarded->text() == secret) guarded->clear();
  });
}
