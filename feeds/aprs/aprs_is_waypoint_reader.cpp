/*
 * Runs at most one APRS-IS session at a time: a TCP reader, a counting reader around it when bytes
 * are to be counted, and a line reader whose callback sorts lines into server comments and
 * packets. State changes run as tasks on the serial queue, while the callback works on the
 * reader's thread with the shared handlers and its own line state, and turns to the queue only to
 * report a refusal. Generation numbers tie such tasks to their session, so one left over from an
 * ended session does nothing.
 */
#include "feeds/aprs/aprs_is_waypoint_reader.h"

#include <atomic>
#include <utility>

#include "feeds/aprs/decoders/aprs_decoder.h"
#include "sources/decoders/line_buffer.h"

namespace aprs_is_waypoint_reader_detail {

QelClock::Duration seconds(double value) {
  return std::chrono::duration_cast<QelClock::Duration>(std::chrono::duration<double>(value));
}

}  // namespace aprs_is_waypoint_reader_detail

// Posted closures hold this by shared pointer, so a handler call still waiting in the hand-over
// has a live target even when the reader is gone.
struct QelAprsIsWaypointReader::Shared {
  Handlers handlers;
  std::shared_ptr<QelClock> clock;
  std::shared_ptr<QelMainThreadHandoff> handoff;
};

// One connection loop with its line reader. The line state is the TCP reader's thread's; the rest
// belongs to the queue.
struct QelAprsIsWaypointReader::Session {
  // Shared with the line callback, which finds its generation here and so need not touch session_,
  // a field of the queue.
  struct Lines {
    uint64_t generation = 0;
    std::atomic<bool> refused{false};  // later lines of a refused session are dropped
    std::vector<uint8_t> bytes;        // reused for each line's bytes
  };

  uint64_t generation = 0;
  std::shared_ptr<QelTcpReader> tcp;
  std::unique_ptr<QelLineReader> lineReader;
  std::optional<QelSerialQueue::Scheduled> keepalive;
};

// Members are initialised in the order of their declaration: shared_ copies clock_ and handoff_,
// and lastSent_ reads clock_, so those two must stay declared before them.
QelAprsIsWaypointReader::QelAprsIsWaypointReader(std::string host, uint16_t port,
                                                 Settings settings, Handlers handlers,
                                                 Options options)
    : host_(std::move(host)),
      port_(port),
      settings_(std::move(settings)),
      keepaliveInterval_(options.keepaliveInterval),
      retryDelayScale_(options.retryDelayScale),
      clock_(options.clock ? std::move(options.clock) : QelSystemClock::shared()),
      handoff_(options.handoff ? std::move(options.handoff)
                               : std::make_shared<QelMainThreadHandoff>()),
      shared_(std::make_shared<const Shared>(Shared{std::move(handlers), clock_, handoff_})),
      centre_(options.centre),
      lastSent_(clock_->monotonicNow()),
      lifecycle_(handoff_),
      queue_("QelAprsIsWaypointReader", clock_) {}

QelAprsIsWaypointReader::QelAprsIsWaypointReader(std::string host, uint16_t port,
                                                 Settings settings, Handlers handlers)
    : QelAprsIsWaypointReader(std::move(host), port, std::move(settings), std::move(handlers),
                              Options{}) {}

QelAprsIsWaypointReader::~QelAprsIsWaypointReader() {
  // stop() does its work on the queue, so the queue can be shut down only afterwards.
  stop();
  queue_.shutdown();
}

void QelAprsIsWaypointReader::start() {
  lifecycle_.start([this] {
    // True means that no centre is known yet: nothing was started, and updateCentre() will start
    // the session.
    const bool waiting = queue_.sync([this] {
      started_ = true;
      if (!centre_) return true;
      startSession();
      return false;
    });
    // Posted from here rather than from the queue: the caller may be the thread the hand-over
    // waits for.
    if (waiting && shared_->handlers.event)
      handoff_->post([shared = shared_] { shared->handlers.event(QelAprsIsProtocol::WaitingForCentre{}); });
  });
}

void QelAprsIsWaypointReader::stop() {
  lifecycle_.stop([this] {
    queue_.sync([this] {
      started_ = false;
      // A retry waits only while there is no session, so at most one of the two steps here has
      // something to end.
      if (retry_) {
        queue_.cancel(*retry_);
        retry_.reset();
      }
      stopSession();
    });
  });
}

void QelAprsIsWaypointReader::updateCentre(const std::optional<QelLocation>& location) {
  if (!location) return;
  queue_.async([this, location = *location] {
    // Stored even while stopped, so the next start() uses it.
    centre_ = location;
    if (!started_) return;
    // While a refusal's wait runs, no session starts here. The code below can then at most renew
    // the login line, since send() returns without a session, and the retry logs in around the
    // latest centre.
    if (!session_ && !retry_) {
      startSession();
      return;
    }
    // Measured from the filter's centre, not from the previous position, so small moves add up:
    // with a radius of 100 km the threshold is 20 km, and three moves of 8 km in one direction
    // send a new filter at the third.
    if (!filterCentre_ ||
        !QelAprsIsProtocol::needsNewFilter(settings_.radiusKm, filterCentre_->latitude,
                                           filterCentre_->longitude, location.latitude,
                                           location.longitude))
      return;
    // The box first, so a reconnection logs in with the new filter even when the send fails.
    loginLine_->set(QelAprsIsProtocol::loginLine(settings_, location.latitude, location.longitude));
    try {
      send(Line::filter);
    } catch (const std::exception&) {
      // No connection is open: the connection's state already says so, and the next connection
      // logs in with the new filter. The filter's centre stays, so the next centre is measured
      // from the one the server still filters around.
      return;
    }
    filterCentre_ = location;
  });
}

QelAprsIsWaypointReader::Snapshot QelAprsIsWaypointReader::snapshot() {
  return queue_.sync([this] {
    return Snapshot{started_,     bool(session_),        bool(retry_), centre_,
                    filterCentre_, loginLine_->value(), sent_};
  });
}

void QelAprsIsWaypointReader::startSession() {
  if (session_ || !centre_) return;
  filterCentre_ = centre_;
  // The box must be filled before the reader starts, or the first connection would greet with no
  // login line or with one for an old centre.
  loginLine_->set(QelAprsIsProtocol::loginLine(settings_, centre_->latitude, centre_->longitude));

  auto session = std::make_unique<Session>();
  session->generation = ++generation_;
  session->tcp = std::make_shared<QelTcpReader>(
      host_, port_, std::nullopt, [box = loginLine_] { return box->value(); },
      shared_->handlers.state, clock_);
  session->tcp->setRetryDelayScale(retryDelayScale_);
  // The session keeps its own pointer to the TCP reader, since send() needs it whether or not a
  // counting reader wraps the source.
  std::shared_ptr<QelDataReader> source = session->tcp;
  if (shared_->handlers.bytes)
    source = std::make_shared<QelCountingReader>(std::move(source), QelCountingReader::kInterval,
                                                 shared_->handlers.bytes, clock_);

  auto lines = std::make_shared<Session::Lines>();
  lines->generation = session->generation;
  session->lineReader = std::make_unique<QelLineReader>(
      std::move(source), QelLineBuffer::kAprsIsLimit, QelLineBuffer::Decoding::latin1,
      [this, shared = shared_, lines](std::string_view line) {
        // Relaxed order is enough, as the flag guards no other data.
        if (line.empty() || lines->refused.load(std::memory_order_relaxed)) return;
        const auto post = [&shared](auto work, size_t bytes) {
          shared->handoff->post(std::move(work), bytes);
        };
        if (line.front() == '#') {
          auto event = QelAprsIsProtocol::parseLogresp(line);
          if (!event) return;
          // Read before the event is moved into the closure below.
          const bool refused = std::holds_alternative<QelAprsIsProtocol::Refused>(*event);
          if (shared->handlers.event)
            post([shared, event = std::move(*event)] { shared->handlers.event(event); }, line.size());
          if (refused) {
            // The flag drops further lines at once; the session itself ends when the queue gets to
            // it. The call must not wait for the queue: stopSession() waits there for this very
            // thread, and the two would block each other.
            lines->refused = true;
            queue_.async([this, generation = lines->generation] { handleRefusal(generation); });
          }
          return;
        }
        // The decoder needs the received bytes, not their UTF-8 form. The buffer can be reused for
        // the next line because the packet keeps its own copy of the line.
        latin1Bytes(line, lines->bytes);
        auto packet = QelAprsDecoder::decodeTnc2Line(lines->bytes, shared->clock->now());
        if (!packet) {
          if (shared->handlers.invalidLine)
            post([shared, text = std::string(line)] { shared->handlers.invalidLine(text); },
                 line.size());
          return;
        }
        if (shared->handlers.packetHook) {
          packet = shared->handlers.packetHook(std::move(*packet), std::string(line));
          // A packet the hook holds back ends here and is not reported as an invalid line.
          if (!packet) return;
        }
        if (shared->handlers.packet)
          post([shared, packet = std::move(*packet)] { shared->handlers.packet(packet); },
               line.size());
      });

  // The login counts as sent from now, so the first keep-alive is due one full interval after the
  // start.
  lastSent_ = clock_->monotonicNow();
  sent_.push_back(Line::login);
  if (sent_.size() > kMaxSentKept) sent_.erase(sent_.begin());
  auto* lineReader = session->lineReader.get();
  const uint64_t generation = session->generation;
  // scheduleKeepalive() stores its handle in session_, so the session must be in place before that
  // call. The raw pointer taken above stays valid, as the move leaves the line reader where it is.
  session_ = std::move(session);
  // Starting the byte source connects; the greeting logs in.
  lineReader->start();
  scheduleKeepalive(generation);
}

void QelAprsIsWaypointReader::stopSession() {
  if (!session_) return;
  if (session_->keepalive) queue_.cancel(*session_->keepalive);
  // Stops the byte source and waits for its thread: no line follows.
  session_->lineReader->stop();
  session_.reset();
}

void QelAprsIsWaypointReader::send(Line line) {
  // The login line is left to the greeting, which sends it on each connection.
  if (!session_ || line == Line::login) return;
  std::string text;
  if (line == Line::keepalive) {
    text = QelAprsIsProtocol::kKeepaliveLine;
  } else {
    if (!centre_) return;
    text = QelAprsIsProtocol::filterLine(settings_, centre_->latitude, centre_->longitude);
  }
  // Throws while no connection is open.
  session_->tcp->send(text);
  // Reached only when the send did not throw, so a failed keep-alive remains due and the next
  // check tries again.
  lastSent_ = clock_->monotonicNow();
  sent_.push_back(line);
  if (sent_.size() > kMaxSentKept) sent_.erase(sent_.begin());
}

void QelAprsIsWaypointReader::scheduleKeepalive(uint64_t generation) {
  using aprs_is_waypoint_reader_detail::seconds;
  session_->keepalive = queue_.asyncAfter(seconds(kKeepaliveCheckInterval), [this, generation] {
    if (!session_ || session_->generation != generation) return;
    // With an interval of 60 s and a check every 10 s, a line sent 25 s after the start makes the
    // keep-alive due at 85 s, and the check at about 90 s sends it.
    if (clock_->monotonicNow() - lastSent_ >= seconds(keepaliveInterval_)) {
      try {
        send(Line::keepalive);
      } catch (const std::exception&) {
        // No connection is open: the connection's state already says so, and a new connection
        // needs no keep-alive yet. The next check tries again.
      }
    }
    scheduleKeepalive(generation);
  });
}

void QelAprsIsWaypointReader::handleRefusal(uint64_t generation) {
  using aprs_is_waypoint_reader_detail::seconds;
  // A refusal from a session that has since been stopped or replaced must not end the current one.
  if (!session_ || session_->generation != generation || retry_) return;
  stopSession();
  retry_ = queue_.asyncAfter(seconds(kRefusalWait), [this] {
    // Cleared first: a value left here would keep handleRefusal() from acting on the next refusal.
    retry_.reset();
    if (started_) startSession();
  });
}

void QelAprsIsWaypointReader::latin1Bytes(std::string_view utf8, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = uint8_t(utf8[i]);
    // U+0080...U+00FF arrive as C2 or C3 and one continuation byte.
    if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size() &&
        (uint8_t(utf8[i + 1]) & 0xC0) == 0x80) {
      // The lead byte gives the top two bits: C3 A9 becomes 0xC0 | 0x29 = 0xE9, and C2 B0 becomes
      // 0x80 | 0x30 = 0xB0.
      out.push_back(uint8_t(((byte & 0x03) << 6) | (uint8_t(utf8[i + 1]) & 0x3F)));
      ++i;
    } else {
      out.push_back(byte);
    }
  }
}
