/*
 * Builds the application context by running an assembly function on a pthread of its own with an
 * enlarged stack, then joins that thread at once. The thread and the caller share one ContextJob
 * through a shared_ptr, and the thread gets a heap copy of that pointer, so the job lives while
 * either side holds it. The thread either stores the assembled context in the job, or reports its
 * exception on standard error and leaves the context empty. After the join, an empty context means
 * the assembly failed.
 */
#include "context_thread.h"

#include "platform/system_error.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

namespace kestrel_bay {

namespace {

constexpr const char* thread_name = "create-context";

// Shared by the thread and start-up: a thread that could not be waited for may outlive the wait.
struct ContextJob {
  shell::PageAssets assets;
  ContextAssembly assemble;
  std::optional<shell::AppContext> context;
};

void* create_context(void* data) {
  // Taking back the heap copy made in start_thread frees it when the thread returns, on either the
  // success or the exception path.
  const std::unique_ptr<std::shared_ptr<ContextJob>> handed(static_cast<std::shared_ptr<ContextJob>*>(data));
  ContextJob& job = **handed;
  pthread_setname_np(pthread_self(), thread_name);
  try {
    job.context = job.assemble(std::move(job.assets));
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "thread '%s' failed: %s\n", thread_name, fault.what());
  } catch (...) {
    std::fprintf(stderr, "thread '%s' failed\n", thread_name);
  }
  return nullptr;
}

int start_thread(pthread_t& thread, const ThreadFacility& threads, const std::shared_ptr<ContextJob>& job) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return error;
  // The copy meant for the thread stays owned by this unique_ptr until the thread is created, so a
  // failed stack-size setting or a failed creation frees it.
  auto handed = std::make_unique<std::shared_ptr<ContextJob>>(job);
  int error = pthread_attr_setstacksize(&attributes, context_thread_stack_size);
  if (error == 0) error = threads.create(&thread, &attributes, create_context, handed.get());
  if (error == 0) handed.release();  // the thread owns it now
  pthread_attr_destroy(&attributes);
  return error;
}

}  // namespace

std::expected<shell::AppContext, std::string> create_context_on_thread(shell::PageAssets assets,
                                                                       ContextAssembly assemble,
                                                                       const ThreadFacility& threads) {
  auto job = std::make_shared<ContextJob>(std::move(assets), std::move(assemble), std::nullopt);
  pthread_t thread;
  if (int error = start_thread(thread, threads, job); error != 0)
    return std::unexpected("unable to create thread with 8MiB stack: " + platform::posix::system_error_text(error));
  if (int error = threads.join(thread, nullptr); error != 0)
    return std::unexpected("failed to join thread: " + platform::posix::system_error_text(error));
  if (!job->context) return std::unexpected("the creation of the generated context panicked");
  return std::move(*job->context);
}

}  // namespace kestrel_bay
