/*
 * Hosts the History, Sources and Settings views over one shared world, which the roots hold by
 * reference and which must outlive them. Showing a root runs setup() on the world. The History
 * root follows setupStateChanged and picks a page of its stack from the world's state, while the
 * other two build their view in the constructor and only give it their whole area.
 */
#include "app/window_roots.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/application_info.h"
#include "app/history_settings.h"
#include "app/history_view.h"
#include "app/load_error_view.h"
#include "app/settings_view.h"
#include "app/sources_window/sources_context.h"
#include "app/sources_window/sources_view.h"
#include "world/world.h"

namespace window_roots_detail {

QWidget* loadingView(QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* column = new QVBoxLayout(view);
  column->addStretch(1);
  auto* progress = new QProgressBar(view);
  // A range of 0 to 0 makes Qt show a busy bar, as no amount of progress is passed in.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedWidth(160);
  column->addWidget(progress, 0, Qt::AlignHCenter);
  column->addWidget(new QLabel(QObject::tr("Loading the map\u2026"), view), 0, Qt::AlignHCenter);
  column->addStretch(1);
  return view;
}

// The standard context, with the receiver install command of the application's information file.
QelSourcesContext sourcesContext(QelWorld& world) {
  QelSourcesContext context = QelSourcesContext::standard(world);
  const auto command = QelApplicationInfo::value(QelApplicationInfo::read(),
                                                 QelApplicationInfo::kReceiverInstallCommandKey);
  // A missing command, or one that is not a string, leaves the standard context's own value in
  // place.
  if (command && command->isString()) context.receiverInstallCommand = std::string(command->text());
  return context;
}

QelSettingsView::Environment settingsEnvironment(QelWorld& world) {
  QelSettingsView::Environment environment;
  // The world is captured by reference, so this must not be called once the world is gone. The
  // caller has to take over the new object.
  environment.historySettings = [&world] { return new QelHistorySettings(world.history()); };
  return environment;
}

}  // namespace window_roots_detail

QelHistoryWindowRoot::QelHistoryWindowRoot(QelWorld& world, QWidget* parent)
    : QWidget(parent), world_(world), stack_(new QStackedLayout(this)),
      loading_(window_roots_detail::loadingView(this)) {
  stack_->addWidget(loading_);
  connect(&world_, &QelWorld::setupStateChanged, this, &QelHistoryWindowRoot::refresh);
  // The world may have loaded or failed before this root existed, so the page is chosen once
  // without waiting for a signal.
  refresh();
}

void QelHistoryWindowRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  world_.setup();
}

// An error wins over a loaded world, and with neither the loading page comes back. The error and
// history pages are made when first needed, then kept and reused.
void QelHistoryWindowRoot::refresh() {
  if (world_.loadError()) {
    if (!error_) {
      error_ = new QelLoadErrorView(this);
      stack_->addWidget(error_);
    }
    error_->setDescription(QString::fromStdString(*world_.loadError()));
    stack_->setCurrentWidget(error_);
    content_ = Content::loadError;
  } else if (world_.isLoaded()) {
    if (!history_) {
      history_ = new QelHistoryView(world_, nullptr, this);
      stack_->addWidget(history_);
    }
    stack_->setCurrentWidget(history_);
    content_ = Content::history;
  } else {
    stack_->setCurrentWidget(loading_);
    content_ = Content::loading;
  }
}

QelSourcesWindowRoot::QelSourcesWindowRoot(QelWorld& world, QWidget* parent)
    : QWidget(parent), world_(world), view_(new QelSourcesView(window_roots_detail::sourcesContext(world), nullptr, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(view_);
}

void QelSourcesWindowRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  world_.setup();
}

QelSettingsRoot::QelSettingsRoot(QelWorld& world, QWidget* parent)
    : QWidget(parent), world_(world), view_(new QelSettingsView(world, world.history(), window_roots_detail::settingsEnvironment(world), this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(view_);
}

void QelSettingsRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  world_.setup();
}
