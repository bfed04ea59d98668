#include "../main_thread.h"

#include <glib.h>

namespace shell::detail {

// An idle source rather than g_main_context_invoke: that one runs the task at once when called on
// the main thread, which would overtake tasks queued earlier from other threads.
void post_to_main(std::move_only_function<void()> task) {
  using Task = std::move_only_function<void()>;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace shell::detail
