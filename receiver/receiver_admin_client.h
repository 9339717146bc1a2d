#pragma once
// The administration client of one receiver box over a byte stream (TCP to its admin port, or a
// stream through its Bluetooth bridge): it frames requests and matches their replies by number,
// times them out on the injected clock, follows the box's events (greeting, state, survey
// progress) and negotiates access after every greeting: with the code kept for this box, reached
// as this configured receiver (a box elsewhere that announces the same identity is not given it),
// or by claiming a box nobody manages yet.
//
// Request numbers start at 1 and are never reset; `helloCount` is the generation of access
// negotiation, so an older negotiation's late answer never overwrites a newer one. A box is
// claimed at most once per connection: a greeting repeated on the same connection does not claim
// again, and the answer to the claim made decides. The reader calls back on its own thread, where
// the bytes are cut into lines and each line is decoded; only what a line means (a reply, a
// greeting, a state, a survey count) is handed to the main thread, in the reader's order (a
// bounded hand-over: a box that floods a lagging main thread is held back by TCP), so lines that
// mean nothing cost the main thread nothing. What a closed reader still hands over is dropped.
// Main thread only.

#include <QtCore/QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "receiver/receiver_admin.h"
#include "receiver/receiver_admin_key_store.h"
#include "receiver/receiver_admin_protocol.h"
#include "common/executor.h"
#include "sources/data_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/tcp_reader.h"
#include "feeds/bluetooth/ble_reader.h"

class QelReceiverAdminClient final : public QelReceiverAdmin {
  Q_OBJECT

 public:
  // What the transport reports.
  struct Link {
    enum class Kind { failed, refused, connecting, connected, closed };
    Kind kind = Kind::closed;
    std::string text;  // failed, refused: why
    friend bool operator==(const Link&, const Link&) = default;
  };
  // May be called on any thread.
  using LinkHandler = std::function<void(Link)>;
  using ReaderFactory = std::function<std::unique_ptr<QelDataReader>(LinkHandler onLink)>;

  // `key` is the configured receiver's id ("tcp:host", "ble:UUID"); `deviceName` is sent when
  // claiming a box.
  // `mainThread` null: the Qt main thread (tests may count what reaches it).
  QelReceiverAdminClient(std::string key, std::string deviceName, std::shared_ptr<QelReceiverAdminKeyStore> keys,
                         ReaderFactory makeReader, QelDelayQueue& delays, QObject* parent = nullptr,
                         std::shared_ptr<QelExecutor> mainThread = nullptr);

  // What one line from the box means; nothing for a line that means nothing. Any thread.
  struct ReplyLine {
    int64_t id = 0;
    Reply reply;
  };
  using Incoming = std::variant<ReplyLine, QelReceiverAdminHello, QelReceiverAdminState, QelReceiverListenEvent>;
  static std::optional<Incoming> decodeLine(std::string_view line);
  ~QelReceiverAdminClient() override;

  // A TCP reader to the host and admin port (clamped to 0...65535).
  static ReaderFactory tcpReaderFactory(std::string host, int64_t port);
  // A bridge reader to the administration port (30100 on "localhost" as the box sees it) through
  // the peripheral's Bluetooth bridge, on its own stream token.
  static ReaderFactory bleReaderFactory(QelUuid peripheral, QelBleReader::Environment environment = QelBleReader::Environment{});
  // The link event of a TCP reader's state: "refused" in a failure's text (any case) makes it
  // `refused`; retry waits and idle give nothing.
  static std::optional<Link> linkOf(const QelTcpReader::State& state);

  const std::string& key() const { return key_; }
  const std::string& deviceName() const { return deviceName_; }
  int64_t helloCount() const { return helloCount_; }

  void request(const std::string& op, std::vector<QelJsonValue::Member> arguments, double wait,
               std::function<void(Reply)> done) override;

 protected:
  void openConnection() override;
  void closeConnection() override;
  void applyState(QelReceiverAdminState state) override;
  void keepCode(const std::string& code) override;
  void codeAccepted(const std::string& code) override;
  int64_t nextRequestId() const override { return nextId_; }

 private:
  struct Pending {
    std::function<void(Reply)> done;
    std::optional<QelDelayQueue::Token> timer;
  };

  void handleIncoming(Incoming incoming);
  void handleLink(const Link& link);
  void handleHello(QelReceiverAdminHello hello);
  void handleListenEvent(const QelReceiverListenEvent& event);
  void complete(int64_t id, Reply reply);
  void failAll(const QelReceiverAdminError& error);

  void negotiateAccess(int64_t generation);
  void claim(const QelReceiverAdminHello& hello);
  void grant(std::optional<std::string> code, int64_t generation);
  void accessFailed(const QelReceiverAdminError& error, int64_t generation);
  void saveCode(const std::string& code, const QelReceiverAdminHello& hello);
  std::string account(const QelReceiverAdminHello& hello) const;

  const std::string key_;
  const std::string deviceName_;
  const std::shared_ptr<QelReceiverAdminKeyStore> keys_;
  const ReaderFactory makeReader_;
  std::unique_ptr<QelDataReader> reader_;
  const std::shared_ptr<QelExecutor> mainThread_;
  std::shared_ptr<QelMainThreadHandoff> handoff_;  // of the current reader
  // Counts the readers made; a posted callback of an earlier one is dropped.
  uint64_t readerGeneration_ = 0;
  // Counts the connections (a reader's reconnection is a new one); the one a claim was made on.
  uint64_t connections_ = 0;
  uint64_t claimedOn_ = 0;
  int64_t nextId_ = 1;
  std::map<int64_t, Pending> pending_;
  int64_t helloCount_ = 0;
  int64_t grantedOn_ = 0;
};
