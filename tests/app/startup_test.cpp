// Start-up: the ContextThread, and every start-up failure ending the process with status 101 and
// its report, each case in a child process of its own.

#include "startup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

using kestrel_bay::StartupParts;

// Builds the compiled app context from the given assets, standing in for the real context builder
// in the thread test.
shell::AppContext compiled_context(shell::PageAssets assets) {
  return kestrel_bay::compiled_app_context(std::move(assets));
}

// The wrapped create reads the stack size from the attributes before making the real thread.
// 8'388'608 is 8 × 1024 × 1024, i.e. 8 MiB. The 16-byte buffer fits a Linux thread name plus its
// terminator.
TEST(ContextThread, BuildsTheContextOnAThreadOfItsOwnWithAn8MiBStack) {
  std::size_t stack_size = 0;
  kestrel_bay::ThreadFacility threads;
  threads.create = [&](pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* data) {
    pthread_attr_getstacksize(attributes, &stack_size);
    return pthread_create(thread, attributes, run, data);
  };
  const pthread_t caller = pthread_self();
  std::string thread_name;
  bool on_caller = true;
  auto context = kestrel_bay::create_context_on_thread(
      kestrel_bay::compiled_page_assets(),
      [&](shell::PageAssets assets) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name = name;
        on_caller = pthread_equal(pthread_self(), caller);
        return compiled_context(std::move(assets));
      },
      threads);
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->config.identity.product_name, "Kestrel Bay");
  EXPECT_EQ(context->assets.list().size(), 3u) << "the page assets handed to the thread arrive in the context";
  EXPECT_EQ(stack_size, 8'388'608u);
  EXPECT_FALSE(on_caller);
  EXPECT_EQ(thread_name, "create-context");
}

// One start-up case: a name for the trace, default parts with one piece replaced, and the exact
// text expected on standard error.
struct Failure {
  const char* name;
  StartupParts parts;
  std::string report;
};

class BrokenPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "broken"; }
  // init fails with "boom", which the build step reports as the plugin's failure.
  std::expected<void, std::string> init(const shell::AppHandle&) override { return std::unexpected("boom"); }
  bool handle(std::string_view, shell::CommandCall) override { return false; }
};

// Each case changes exactly one part, so each report comes from one step.
std::vector<Failure> failures() {
  std::vector<Failure> cases;
  StartupParts no_entropy;
  no_entropy.random = [](std::span<std::uint8_t>) -> std::expected<void, std::string> {
    return std::unexpected("Function not implemented (os error 38)");
  };
  cases.push_back(
      {"random", no_entropy, "failed to generate the invoke key: Function not implemented (os error 38)\n"});

  StartupParts no_thread;
  // pthread functions return their error number, here EAGAIN, which the report shows as "Resource
  // temporarily unavailable (os error 11)".
  no_thread.threads.create = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; };
  cases.push_back({"thread", no_thread,
                   "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)\n"});

  StartupParts no_join;
  // Joins the real thread first so it is not left running, then claims EDEADLK, error 35.
  no_join.threads.join = [](pthread_t thread, void** result) {
    pthread_join(thread, result);
    return EDEADLK;
  };
  cases.push_back({"join", no_join, "failed to join thread: Resource deadlock avoided (os error 35)\n"});

  StartupParts failing_context;
  // A throw while assembling the context is reported with the thread's name and a second line
  // about the panic.
  failing_context.assemble_context = [](shell::PageAssets) -> shell::AppContext {
    throw std::runtime_error("unexpected character 'x' in the version");
  };
  cases.push_back({"context", failing_context,
                   "thread 'create-context' failed: unexpected character 'x' in the version\n"
                   "the creation of the generated context panicked\n"});

  StartupParts failing_build;
  failing_build.register_plugins = [](shell::AppBuilder& builder) { builder.plugin(std::make_unique<BrokenPlugin>()); };
  cases.push_back({"build", failing_build, "failed to start the app: plugin broken failed to initialise: boom\n"});
  return cases;
}

// _Exit: the child ends as start-up would, without the test's leak report joining its output.
TEST(StartupDeathTest, EveryFailureEndsWithStatus101AndItsReport) {
  // The threadsafe style re-executes the test binary for each child instead of forking a process
  // that already has threads. Eq requires standard error to match the report exactly.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (auto& failure : failures()) {
    SCOPED_TRACE(failure.name);
    EXPECT_EXIT(std::_Exit(kestrel_bay::run_app(std::move(failure.parts))), testing::ExitedWithCode(101),
                testing::Eq(failure.report));
  }
}

}  // namespace
