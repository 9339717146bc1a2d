#include "ui/controls/message_box_title.h"

#include <QtCore/QEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMessageBox>

namespace message_box_title_detail {

class Fitter final : public QObject {
 public:
  static constexpr const char* kName = "messageBoxTitleFitter";
  explicit Fitter(QObject* parent) : QObject(parent) { setObjectName(kName); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Before the box's own show handling, which sizes it from its layout.
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::WindowTitleChange)
      if (auto* box = qobject_cast<QMessageBox*>(watched)) QelMessageBoxTitle::fit(*box);
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace message_box_title_detail

QString QelMessageBoxTitle::shownTitle(const QString& title) {
  const QString name = QGuiApplication::applicationDisplayName();
  if (name.isEmpty() || title.contains(name)) return title;
  return title.isEmpty() ? name : title + QStringLiteral(" \u2014 ") + name;
}

int QelMessageBoxTitle::width(const QString& title) {
  // Window managers draw titles in the desktop's title font, mostly bold.
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(shownTitle(title)) + kWindowButtonsRoom;
}

void QelMessageBoxTitle::fit(QMessageBox& box) {
  // The button row spans the box: its least width, plus the box's side margins, is the box's.
  auto* buttons = box.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
  if (!buttons) return;
  int margins = 0;
  if (QLayout* layout = box.layout()) {
    const QMargins contents = layout->contentsMargins();
    margins = contents.left() + contents.right();
  }
  buttons->setMinimumWidth(std::max(0, width(box.windowTitle()) - margins));
}

void QelMessageBoxTitle::install(QApplication& application) {
  using message_box_title_detail::Fitter;
  if (application.findChild<QObject*>(QLatin1String(Fitter::kName), Qt::FindDirectChildrenOnly)) return;
  application.installEventFilter(new Fitter(&application));
}
