// The layout check's eye for a text a widget cut itself before drawing it: an ellipsis drawn that
// none of the widget's whole texts holds is a cut, whether a label holds the cut text, a text
// field cuts its placeholder, or a widget paints a cut text of its own; an ellipsis that is part
// of the text ("Connecting…") is not.

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <functional>
#include <memory>

#include "tests/support/app_fixtures.h"
#include "tests/support/layout_inspection.h"
#include "ui/controls/toggle_tile.h"

namespace {

// Paints `text` cut to its width, as widgets that draw their own words do.
class CuttingPainter : public QWidget {
 public:
  explicit CuttingPainter(QString text) : text_(std::move(text)) { setAccessibleName(text_); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignLeft, fontMetrics().elidedText(text_, Qt::ElideRight, width()));
  }

 private:
  QString text_;
};

struct Case {
  const char* what;
  std::function<QWidget*()> make;
  int width;
  bool cut;
};

TEST(LayoutInspection, AnEllipsisTheWholeTextDoesNotHoldIsACut) {
  qelEnsureWidgetsTestApplication();
  const QString prompt = QStringLiteral("Callsign, ID, squawk or frequency");
  const QString status = QStringLiteral("Connecting\u2026");
  const std::vector<Case> cases = {
      {"a placeholder cut by its text field",
       [&] {
         auto* edit = new QLineEdit;
         edit->setPlaceholderText(prompt);
         return edit;
       },
       90, true},
      {"a placeholder with room", [&] {
         auto* edit = new QLineEdit;
         edit->setPlaceholderText(prompt);
         return edit;
       },
       600, false},
      {"a label holding a cut text, its whole text its accessible name",
       [&] {
         auto* label = new QLabel(QFontMetrics(QLabel().font()).elidedText(prompt, Qt::ElideRight, 80));
         label->setAccessibleName(prompt);
         return label;
       },
       400, true},
      {"a label whose text ends in an ellipsis", [&] { return new QLabel(status); }, 400, false},
      {"a widget painting a cut text", [&] { return new CuttingPainter(prompt); }, 80, true},
      {"a widget painting its text whole", [&] { return new CuttingPainter(prompt); }, 600, false},
      {"a tile that cuts its title", [] { return new QelToggleTile(QStringLiteral("My Location"), "location", true); },
       40, true},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    std::unique_ptr<QWidget> widget(one.make());
    widget->resize(one.width, 64);
    widget->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(!qel_layout_inspection::cutBeforeDrawing(widget.get()).isEmpty(), one.cut)
        << qel_layout_inspection::cutBeforeDrawing(widget.get()).join(QStringLiteral(" | ")).toStdString();
  }
}

}  // namespace
