#pragma once
// The set-up guide's steps, the footer action a step offers, and what applying a set-up did.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/dongle_setup.h"
#include "model/feed.h"

enum class QelSetUpDonglesStep { dongles, listen, jobs, settings, done };

struct QelSetUpDonglesApplied {
  struct Job {
    std::string name;
    std::string job;
    std::optional<QelDongleRole> role;
    friend bool operator==(const Job&, const Job&) = default;
  };
  std::vector<Job> jobs;
  std::vector<QelFeed> feeds;
  friend bool operator==(const QelSetUpDonglesApplied&, const QelSetUpDonglesApplied&) = default;
};

struct QelSetUpDonglesFooterAction {
  std::string title;
  bool isEnabled = true;
  bool isSecondaryProminence = false;
  std::function<void()> action;
};
