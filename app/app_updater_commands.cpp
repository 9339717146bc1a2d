/*
 * Ties two menu actions to an updater: clicks go to it, and its three change signals all lead to
 * sync(), which rewrites both actions from its state.
 */
#include "app/app_updater_commands.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include "app/app_updater.h"

QelUpdateCommands::QelUpdateCommands(QelUpdater& updater, QObject* parent)
    : QObject(parent),
      updater_(updater),
      check_(new QAction(QStringLiteral("Check for Updates\u2026"), this)),
      automatic_(new QAction(QStringLiteral("Check for Updates Automatically"), this)) {
  check_->setMenuRole(QAction::NoRole);
  automatic_->setMenuRole(QAction::NoRole);
  automatic_->setCheckable(true);
  connect(check_, &QAction::triggered, this, [this] { updater_.checkNow(); });
  // triggered() is not emitted by setChecked(), so the correction made in sync() cannot come back
  // here as another request.
  connect(automatic_, &QAction::triggered, this, [this](bool checked) {
    updater_.setAutomaticallyChecks(checked);
    // The mark shows the updater's value, which may not have followed (no service yet).
    sync();
  });
  connect(&updater_, &QelUpdater::automaticallyChecksChanged, this, &QelUpdateCommands::sync);
  connect(&updater_, &QelUpdater::canCheckForUpdatesChanged, this, &QelUpdateCommands::sync);
  connect(&updater_, &QelUpdater::startupErrorChanged, this, &QelUpdateCommands::sync);
  sync();
}

void QelUpdateCommands::addTo(QMenu& menu, QAction* before) {
  menu.insertAction(before, check_);
  menu.insertAction(before, automatic_);
}

void QelUpdateCommands::sync() {
  const bool failed = updater_.startupError().has_value();
  // Stays enabled after a failed start, because checkNow() is what shows the user the error.
  check_->setEnabled(updater_.canCheckForUpdates() || failed);
  automatic_->setEnabled(!failed);
  automatic_->setChecked(updater_.automaticallyChecks());
}
