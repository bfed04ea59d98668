#pragma once
// The ContextThread: the compiled-in application context is built on a thread of its own with an
// 8 MiB stack (the generated code is large straight-line code), which start-up waits for at once.

#include "shell/context.h"

#include <pthread.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace kestrel_bay {

inline constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;

// How the thread is started and waited for; tests replace either to make it fail.
struct ThreadFacility {
  std::function<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)> create = ::pthread_create;
  std::function<int(pthread_t, void**)> join = ::pthread_join;
};

using ContextAssembly = std::function<shell::AppContext(shell::PageAssets)>;

// Runs `assemble` with `assets` on the ContextThread and waits for it. The error is the last line
// that start-up reports: the thread could not be started or waited for, or the assembly failed
// (after the thread has reported its own fault).
std::expected<shell::AppContext, std::string> create_context_on_thread(shell::PageAssets assets,
                                                                       ContextAssembly assemble,
                                                                       const ThreadFacility& threads);

}  // namespace kestrel_bay
