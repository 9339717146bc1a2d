#pragma once
// A field table alone, for a record whose members are declared by hand (members with defaults of
// their own, or a member that has no stored form): it lists the fields that are hashed and
// written, and the record then hashes and codes through common/record_fields.h like one declared
// with QEL_RECORD_FIELDS.

#include "common/record_fields.h"

#define QEL_RECORD_TABLE(Record, FIELDS)                                     \
  using QelRecordSelf_ = Record;                                             \
  static constexpr auto fieldTable() {                                       \
    return QelFieldTable{FIELDS(QEL_RECORD_DESCRIPTOR_)};                    \
  }
