/*
 * Keeps a flat list of listeners, each pairing a page, an event name and that page's callback
 * number, with ids counting up from 1. emit first prunes listeners whose page is gone, then runs
 * each matching page's callback with an envelope around the emitted JSON.
 */
#include "event_hub.h"

#include <platform/json_writer.h>

#include <algorithm>

namespace shell::detail {

std::uint32_t EventHub::listen(std::weak_ptr<Page> page, std::string event, std::uint32_t callback) {
  listeners_.push_back({next_id_, std::move(page), std::move(event), callback});
  return next_id_++;
}

void EventHub::unlisten(std::uint32_t id) {
  std::erase_if(listeners_, [id](const Listener& listener) { return listener.id == id; });
}

void EventHub::emit(std::string_view event, std::string_view json) {
  std::erase_if(listeners_, [](const Listener& listener) { return listener.page.expired(); });
  for (const auto& listener : listeners_) {
    if (listener.event != event) continue;
    auto page = listener.page.lock();
    if (!page) continue;
    platform::json::Writer head;
    head.begin_object();
    head.key("event");
    head.string(event);
    head.key("id");
    head.unsigned_integer(listener.id);
    head.key("payload");
    // The envelope is written open-ended. The payload text is inserted as it stands, then the
    // closing brace is added by hand.
    page->run_callback(listener.callback, head.take() + std::string(json) + "}");
  }
}

}  // namespace shell::detail
