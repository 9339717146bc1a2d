#pragma once
// The roots of the History and Sources windows and the Settings window's content. Each asks the
// world to set itself up when shown. The History root shows "Loading the map…" until the base
// map has loaded (or the load error); the Sources root shows the Sources view at once, and the
// Settings root the Settings view with its History page.

#include <QtWidgets/QWidget>

class QStackedLayout;
class QelLoadErrorView;
class QelSettingsView;
class QelSourcesView;
class QelWorld;

class QelHistoryWindowRoot : public QWidget {
  Q_OBJECT

 public:
  enum class Content { loading, history, loadError };
  explicit QelHistoryWindowRoot(QelWorld& world, QWidget* parent = nullptr);
  Content content() const { return content_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  QelWorld& world_;
  QStackedLayout* stack_;
  QWidget* loading_;
  QWidget* history_ = nullptr;
  QelLoadErrorView* error_ = nullptr;
  Content content_ = Content::loading;
};

class QelSourcesWindowRoot : public QWidget {
  Q_OBJECT

 public:
  explicit QelSourcesWindowRoot(QelWorld& world, QWidget* parent = nullptr);
  QelSourcesView* view() const { return view_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QelWorld& world_;
  QelSourcesView* view_;
};

class QelSettingsRoot : public QWidget {
  Q_OBJECT

 public:
  explicit QelSettingsRoot(QelWorld& world, QWidget* parent = nullptr);
  QelSettingsView* view() const { return view_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QelWorld& world_;
  QelSettingsView* view_;
};
