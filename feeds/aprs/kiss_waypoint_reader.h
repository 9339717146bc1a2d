#pragma once
// Reads a receiver box's APRS decoder acting as a KISS TNC: KISS data frames of any port, each an
// AX.25 UI frame without frame check sequence, decoded into APRS packets. It only listens: nothing
// is written to the byte source.
//
// Frames are cut (QelKissFrameCutter, which bounds an unfinished frame) and decoded on the byte
// source's thread; packets and invalid bytes reach the callbacks on the main thread, in frame
// order, through a QelMainThreadHandoff. A packet's line is the frame's TNC2 header, ":" and the
// information bytes exactly as received, so the history can decode it again. Invalid bytes are
// non-data frames and frames that are not AX.25 UI frames (type byte included), bytes outside a
// frame and frames cut off at the bound; a valid frame that is no APRS packet is dropped silently.
// After stop() and start() nothing of a frame unfinished at stop() reappears.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/clock.h"
#include "feeds/aprs/decoders/kiss_frame_cutter.h"
#include "model/aprs/aprs_packet.h"
#include "sources/data_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"

class QelKissWaypointReader final : public QelWaypointReader {
 public:
  using PacketHandler = std::function<void(const QelAprsPacket&)>;
  using InvalidFrameHandler = std::function<void(const std::vector<uint8_t>&)>;

  QelKissWaypointReader(PacketHandler onPacket, InvalidFrameHandler onInvalidFrame,
                        std::shared_ptr<QelDataReader> dataReader,
                        std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                        std::shared_ptr<QelMainThreadHandoff> handoff = nullptr);
  ~QelKissWaypointReader() override;

  QelKissWaypointReader(const QelKissWaypointReader&) = delete;
  QelKissWaypointReader& operator=(const QelKissWaypointReader&) = delete;

  void start() override;
  void stop() override;

  // One unescaped KISS frame (type byte first) as a packet with its line; nothing for a frame
  // that is no data frame or no AX.25 UI frame (`invalid` set) or no APRS packet (`invalid` not
  // set). Any thread.
  static std::optional<QelAprsPacket> decodeFrame(std::span<const uint8_t> frame, QelDate received,
                                                  bool& invalid);

 private:
  void handleFrame(std::span<const uint8_t> frame);
  void handleInvalid(std::span<const uint8_t> bytes);

  struct Handlers {
    PacketHandler packet;
    InvalidFrameHandler invalidFrame;
  };

  const std::shared_ptr<const Handlers> handlers_;
  const std::shared_ptr<QelDataReader> dataReader_;
  const std::shared_ptr<QelClock> clock_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  QelReaderLifecycle lifecycle_;
  // Touched on the byte source's thread, and by stop() once that thread has ended.
  QelKissFrameCutter cutter_;
};
