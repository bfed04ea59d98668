// probe <link>: what the page would receive for the link, without a window. The tools are
// looked up beside this executable, as the application does.

#include "ytdlp/messages.h"
#include "ytdlp/probe.h"

#include "platform/async_runtime.h"

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: probe <link>\n";
    return 2;
  }
  const auto info = platform::async::block_on(kestrel_bay::ytdlp::probe_video(argv[1]));
  if (!info) {
    std::cerr << info.error() << '\n';
    return 1;
  }
  std::cout << kestrel_bay::ytdlp::write_video_info(*info) << '\n';
  return 0;
}
