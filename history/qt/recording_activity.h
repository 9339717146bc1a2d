#pragma once
// Keeps unattended recording alive: while history is recorded and a recorded source is on, the
// process holds a user-initiated activity ("Recording history"); when the user also asked to keep
// the computer awake and it runs on external power, that activity keeps the system from idle
// sleep. Power-source changes are watched only while keeping awake is wanted, and re-applied at
// once.
//
// The owner (the history facade) sets the state (whether a recorded source is on:
// QelHistoryUnattended, history/history_unattended.h) and calls apply() after every change. Lives on
// the main thread, like its holder and power source.

#include <QtCore/QObject>

#include <memory>
#include <optional>

#include "history/qt/activity_holding.h"
#include "history/qt/power_source.h"

class QelRecordingActivity : public QObject {
  Q_OBJECT

 public:
  // What the owner wants.
  struct State {
    bool recording = false;   // history is recorded
    bool sourcesOn = false;   // a recorded source is switched on
    bool keepsAwake = false;  // the user asked to keep the computer awake while recording

    friend bool operator==(const State&, const State&) = default;
  };

  // The reason every activity is begun with.
  static QString reason() { return QStringLiteral("Recording history"); }

  QelRecordingActivity(std::shared_ptr<QelActivityHolding> activities,
                       std::shared_ptr<QelPowerSource> power, QObject* parent = nullptr);
  // Stops the power watch and ends the held activity, so nothing outlives its owner.
  ~QelRecordingActivity() override;

  const State& state() const { return currentState; }
  void setState(const State& state) { currentState = state; }
  void setRecording(bool on) { currentState.recording = on; }
  void setSourcesOn(bool on) { currentState.sourcesOn = on; }
  void setKeepsAwake(bool on) { currentState.keepsAwake = on; }

  // Reconciles the held activity and the power watch with the state. An activity whose options
  // would not change is left alone; any other change ends the old activity before the new one
  // begins.
  void apply();

  // The options of the activity now held; nothing when none is held.
  std::optional<QelActivityOptions> options() const { return heldOptions; }
  // The token of the activity now held.
  std::optional<QelActivityHolding::Token> activity() const { return heldActivity; }
  // A power watch was started and not stopped (it may have failed to start: it is then retried
  // only after keeping awake has been turned off and on again).
  bool isWatchingPower() const { return watchingPower; }

 private:
  void endHeldActivity();

  std::optional<QelActivityOptions> heldOptions;
  std::shared_ptr<QelActivityHolding> activities;
  std::shared_ptr<QelPowerSource> power;
  std::optional<QelActivityHolding::Token> heldActivity;
  bool watchingPower = false;
  State currentState;
};
