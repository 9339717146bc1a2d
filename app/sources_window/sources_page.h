#pragma once
// A page the Sources window pushes over its root list: it names itself in the window's bar and
// may offer the bar's Edit button.

#include <QtWidgets/QWidget>

class QelSourcesPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // The navigation title; empty while the page shows that its source is gone.
  virtual QString title() const = 0;
  virtual bool canEdit() const = 0;
  virtual void edit() = 0;

 Q_SIGNALS:
  void titleChanged();
};
