#pragma once
// What the receiver administration reports about the USB radio dongles of a receiver box: the
// band each one serves, how healthy it looks and the problems of the set-up as a whole. Plain
// values; the receiver administration fills them in.

#include <string>
#include <string_view>
#include <utility>

#include "common/record_fields.h"

// The job of a dongle on the receiver; stored and sent as the same word.
enum class QelDongleRole { adsb, aprs, ais, acars, vdl2, uat, sonde };

template <>
struct QelEnumStrings<QelDongleRole> {
  static constexpr std::pair<QelDongleRole, std::string_view> values[] = {
      {QelDongleRole::adsb, "adsb"},   {QelDongleRole::aprs, "aprs"}, {QelDongleRole::ais, "ais"},
      {QelDongleRole::acars, "acars"}, {QelDongleRole::vdl2, "vdl2"}, {QelDongleRole::uat, "uat"},
      {QelDongleRole::sonde, "sonde"}};
};

// The health of one dongle as the receiver pages show it.
enum class QelDongleHealth { good, caution, bad, idle, unassigned };

template <>
struct QelEnumStrings<QelDongleHealth> {
  static constexpr std::pair<QelDongleHealth, std::string_view> values[] = {
      {QelDongleHealth::good, "good"},
      {QelDongleHealth::caution, "caution"},
      {QelDongleHealth::bad, "bad"},
      {QelDongleHealth::idle, "idle"},
      {QelDongleHealth::unassigned, "unassigned"}};
};

// One problem of a receiver's dongle set-up, with the kind of fix the pages can offer for it.
struct QelDongleProblemCard {
  enum class Fix { giveSerials, setUp, listen, update, none };

  std::string id;
  std::string title;
  std::string message;
  Fix fix = Fix::none;
  bool isSerious = false;

  friend bool operator==(const QelDongleProblemCard&, const QelDongleProblemCard&) = default;
};

template <>
struct QelEnumStrings<QelDongleProblemCard::Fix> {
  static constexpr std::pair<QelDongleProblemCard::Fix, std::string_view> values[] = {
      {QelDongleProblemCard::Fix::giveSerials, "giveSerials"},
      {QelDongleProblemCard::Fix::setUp, "setUp"},
      {QelDongleProblemCard::Fix::listen, "listen"},
      {QelDongleProblemCard::Fix::update, "update"},
      {QelDongleProblemCard::Fix::none, "none"}};
};
