#pragma once
// The failure of turning a JSON value into a record: a required member is missing or has the
// wrong type. Decoders throw it before producing anything, so no partial record escapes.

#include <stdexcept>
#include <string>

class QelJsonDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
