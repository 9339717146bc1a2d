#pragma once
// A byte source that a test drives by hand: feed() calls the installed data handler on the calling
// thread, as a real source calls it on its own thread, and endStream() tells a connection's end.
// Records starts, stops and sends.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sources/data_reader.h"

class QelFakeDataReader : public QelDataReader {
 public:
  void setOnData(DataHandler handler) override {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  void start() override {
    std::lock_guard lock(mutex_);
    ++starts;
    running = true;
  }
  void stop() override {
    std::lock_guard lock(mutex_);
    ++stops;
    running = false;
  }

  // Hands `chunk` to the handler, when one is installed; whether one was.
  bool feed(std::string_view chunk) {
    DataHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = handler_;
    }
    if (!handler) return false;
    handler(chunk);
    return true;
  }

  bool hasHandler() const {
    std::lock_guard lock(mutex_);
    return bool(handler_);
  }

  void setOnStreamEnd(StreamEndHandler handler) override {
    std::lock_guard lock(mutex_);
    streamEnd_ = std::move(handler);
  }
  // The connection ended (a real source then connects again and goes on with new chunks).
  void endStream() {
    StreamEndHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = streamEnd_;
    }
    if (handler) handler();
  }

  int starts = 0;
  int stops = 0;
  bool running = false;

 private:
  mutable std::mutex mutex_;
  DataHandler handler_;
  StreamEndHandler streamEnd_;
};

// A fake whose send() records the bytes instead of throwing.
class QelFakeSendingDataReader : public QelFakeDataReader {
 public:
  void send(std::string_view bytes) override { sent.emplace_back(bytes); }
  std::vector<std::string> sent;
};
