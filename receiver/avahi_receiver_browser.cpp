/*
 * Looks for receivers through Avahi and hands the owner complete result lists. beginBrowse() sets
 * up a poll, a client and a browser, whose callbacks then run on the poll's thread: a new
 * announcement starts a resolver, and its answer updates the engine's map and publishes a copy.
 * Results and failures reach the owner's thread as queued calls marked with the engine's
 * generation.
 */
#include "receiver/avahi_receiver_browser.h"

#include <QtCore/QMetaObject>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <map>

namespace {

const char* const kUnavailable =
    "Tolvane can't look for receivers on your network because the Avahi service isn't running.";

}  // namespace

// Everything touched from Avahi's thread. Its callbacks run there with the poll's lock held.
struct QelAvahiReceiverBrowser::Engine {
  QelAvahiReceiverBrowser* owner = nullptr;  // outlives the engine; calls to it are dropped once it is gone
  uint64_t generation = 0;
  AvahiThreadedPoll* poll = nullptr;
  AvahiClient* client = nullptr;
  AvahiServiceBrowser* browser = nullptr;
  std::map<std::string, Result> services;  // by instance name

  // Stopping the poll waits for its thread, so no callback can run while the client is being
  // freed; it must therefore not happen on that thread. The poll goes last because the client
  // works through it. The null checks cover a setup that broke off halfway.
  ~Engine() {
    if (poll) avahi_threaded_poll_stop(poll);
    if (client) avahi_client_free(client);  // frees its browser and resolvers too
    if (poll) avahi_threaded_poll_free(poll);
  }

  void publish() {
    std::vector<Result> snapshot;
    for (const auto& [name, result] : services) snapshot.push_back(result);
    // The call captures copies, not the engine, which may be gone by the time it runs.
    QMetaObject::invokeMethod(
        owner,
        [owner = owner, generation = generation, snapshot = std::move(snapshot)] {
          // Compared on the owner's thread, where generation_ is also changed, so it needs no
          // lock. A call queued by generation 3 does nothing once endBrowse() has moved the number
          // to 4.
          if (owner->generation_ == generation) owner->setResults(snapshot);
        },
        Qt::QueuedConnection);
  }

  void fail() {
    QMetaObject::invokeMethod(
        owner,
        [owner = owner, generation = generation] {
          if (owner->generation_ == generation) owner->setUnavailable(std::string(kUnavailable));
        },
        Qt::QueuedConnection);
  }

  static void onClient(AvahiClient*, AvahiClientState state, void* context) {
    if (state == AVAHI_CLIENT_FAILURE) static_cast<Engine*>(context)->fail();
  }

  static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                       const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* context) {
    auto* engine = static_cast<Engine*>(context);
    switch (event) {
      case AVAHI_BROWSER_NEW:
        // The resolver's pointer is not kept: onResolve() frees it after its answer, or the client
        // does when the engine ends.
        avahi_service_resolver_new(engine->client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                   AvahiLookupFlags(0), onResolve, engine);
        break;
      case AVAHI_BROWSER_REMOVE:
        if (engine->services.erase(name)) engine->publish();
        break;
      case AVAHI_BROWSER_FAILURE: engine->fail(); break;
      default: break;
    }
  }

  static void onResolve(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                        const char* name, const char*, const char*, const char* hostName, const AvahiAddress*,
                        uint16_t, AvahiStringList* txt, AvahiLookupResultFlags, void* context) {
    auto* engine = static_cast<Engine*>(context);
    if (event == AVAHI_RESOLVER_FOUND && name && hostName) {
      Result result{name, hostName, std::nullopt};
      if (txt) {
        // An announcement with a TXT record gets a map even if it stays empty; without a record
        // `txt` remains absent.
        result.txt.emplace();
        for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) {
          char* key = nullptr;
          char* value = nullptr;
          // A TXT item without "=" has a key but a null value and is stored as an empty string.
          // Both strings are allocated by Avahi, so its own avahi_free() releases them.
          if (avahi_string_list_get_pair(item, &key, &value, nullptr) == 0 && key)
            result.txt->emplace(key, value ? value : "");
          avahi_free(key);
          avahi_free(value);
        }
      }
      // Keyed by instance name, so an answer for the same name from another interface or protocol
      // replaces the entry instead of adding one.
      engine->services.insert_or_assign(name, std::move(result));
      engine->publish();
    }
    avahi_service_resolver_free(resolver);
  }
};

QelAvahiReceiverBrowser::QelAvahiReceiverBrowser(QObject* parent) : QelReceiverBrowser(parent) {}

// Ends Avahi's thread while this object is still whole, since callbacks post to it until then.
QelAvahiReceiverBrowser::~QelAvahiReceiverBrowser() { engine_.reset(); }

void QelAvahiReceiverBrowser::beginBrowse() {
  auto engine = std::make_unique<Engine>();
  engine->owner = this;
  engine->generation = ++generation_;
  engine->poll = avahi_threaded_poll_new();
  int error = 0;
  if (engine->poll)
    engine->client = avahi_client_new(avahi_threaded_poll_get(engine->poll), AvahiClientFlags(0), Engine::onClient,
                                      engine.get(), &error);
  if (engine->client)
    engine->browser = avahi_service_browser_new(engine->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType,
                                                nullptr, AvahiLookupFlags(0), Engine::onBrowse, engine.get());
  // A step that failed earlier leaves `browser` null, so this one test covers the whole chain. The
  // thread starts last, which lets the client and browser be created without taking the poll's
  // lock.
  if (!engine->browser || avahi_threaded_poll_start(engine->poll) < 0) {
    setUnavailable(std::string(kUnavailable));
    return;  // the engine goes with its client and poll
  }
  setUnavailable(std::nullopt);
  // Moving the unique_ptr leaves the Engine at the same address, which Avahi holds as its callback
  // context.
  engine_ = std::move(engine);
}

void QelAvahiReceiverBrowser::endBrowse() {
  ++generation_;
  engine_.reset();
}
