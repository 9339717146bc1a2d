#pragma once
// The sheet that lists the maker's other apps, with its own "Done" button. The view only says that
// it is done; whoever presents it closes it.
//
// Main thread only.

#include <QtWidgets/QWidget>

class QPushButton;
class QVBoxLayout;
class PromoModel;

class QelOurAppsView : public QWidget {
  Q_OBJECT

 public:
  explicit QelOurAppsView(PromoModel& model, QWidget* parent = nullptr);

  QPushButton* doneButton() const { return done_; }

  QSize sizeHint() const override { return {420, 360}; }

 Q_SIGNALS:
  void done();

 private:
  void rebuild();

  PromoModel& model_;
  QVBoxLayout* list_;
  QPushButton* done_;
};
