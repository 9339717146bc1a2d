#pragma once
// The bytes this process has caused to be written to storage so far (write_bytes of
// /proc/self/io), or -1 where the system does not tell: what a history bench's seal wrote.

#include <cstdint>
#include <fstream>
#include <string>

inline int64_t qelBytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "write_bytes:") return value;
  return -1;
}
