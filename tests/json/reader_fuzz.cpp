// libFuzzer target: any bytes through the answer reader, the skipping path and the typed path.
// It must never crash, read outside the input or leak, whatever the bytes.

#include "platform/json_reader.h"
#include "platform/json_values.h"
#include "ytdlp/answer_reader.h"

#include "walk.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace platform::json;
using json_test::drop_value;
using platform::json::read_through;

template <class Step>
void run(std::string_view input, Step step) {
  Reader reader(input);
  auto done = step(reader);
  if (done) done = reader.finish();
  if (!done) {
    const auto message = reader.message(done.error());
    if (done.error().offset > input.size() || message.empty()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)kestrel_bay::ytdlp::read_info(input);
  run(input, [](Reader& r) { return r.skip(); });
  run(input, [](Reader& r) { return read_through(r); });
  run(input, [](Reader& r) -> Result<void> {
    const auto found = find_member(r, "size");
    if (!found || !*found) return drop_value(found);
    return drop_value(read_optional(r, read_u64));
  });
  return 0;
}
