#pragma once
// Page listeners of named events, and the delivery of emitted events to them. Main thread only.

#include "page.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace shell::detail {

class EventHub {
 public:
  // Registers the page's bridge callback for `event`; the result identifies the listener.
  std::uint32_t listen(std::weak_ptr<Page> page, std::string event, std::uint32_t callback);
  void unlisten(std::uint32_t id);
  // Runs each listener's callback with {"event":…,"id":…,"payload":<json>}.
  void emit(std::string_view event, std::string_view json);

 private:
  struct Listener {
    std::uint32_t id;
    std::weak_ptr<Page> page;
    std::string event;
    std::uint32_t callback;
  };

  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 1;
};

}  // namespace shell::detail
