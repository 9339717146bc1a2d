#pragma once
// The sheet in which the map window shows the maker's other apps: a title bar with "Our Apps" and a
// "Done" button (also the Return key, from the moment the sheet opens) around the SDK's list, for
// this application on a computer, tinted with the aircraft colour. The sheet starts no loading of
// its own (the list loads when it is shown) and changes nothing in the model; it only says that it
// is done, and whoever presents it closes it.
//
// Main thread only.

#include <QtWidgets/QWidget>

#include "nembrel/our_apps_view.h"

class QPushButton;
class PromoModel;

class QelOurAppsView : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kMinimumSize{480, 520};
  static constexpr QSize kIdealSize{520, 600};

  // `options` reach the list (tests give it their own link opener and icon cache); the tint is the
  // sheet's own.
  explicit QelOurAppsView(PromoModel& model, QWidget* parent = nullptr, OurAppsView::Options options = {});

  OurAppsView* list() const { return list_; }

  QSize sizeHint() const override { return kIdealSize; }

 Q_SIGNALS:
  void done();

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  OurAppsView* list_;
  QPushButton* done_;
};
