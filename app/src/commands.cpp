#include "commands.h"

#include "channel_sink.h"
#include "command_args.h"

#include "platform/async_runtime.h"
#include "platform/json_writer.h"
#include "ytdlp/cancellation.h"
#include "ytdlp/download.h"
#include "ytdlp/messages.h"
#include "ytdlp/probe.h"

#include <cstdio>
#include <exception>

namespace kestrel_bay {

namespace {

enum class Command { none, fetch_video, download, cancel_download };

// Only the three names, byte for byte: nothing is trimmed or folded.
Command command_named(std::string_view name) {
  switch (name.size()) {
    case 8: return name == "download" ? Command::download : Command::none;
    case 11: return name == "fetch_video" ? Command::fetch_video : Command::none;
    case 15: return name == "cancel_download" ? Command::cancel_download : Command::none;
    default: return Command::none;
  }
}

std::string path_or_null(const std::optional<std::string>& path) {
  platform::json::Writer writer;
  writer.string_or_null(path);
  return writer.take();
}

asio::awaitable<void> fetch_video(const shell::CommandCall& call) {
  auto args = decode_fetch_video_args(call.payload);
  if (!args) {
    call.resolver.reject(std::move(args.error()));
    co_return;
  }
  // Built outside the co_await: g++ 12 may destroy temporaries of a co_await expression twice.
  auto probing = ytdlp::probe_video(std::move(args->url));
  const auto info = co_await std::move(probing);
  if (info) call.resolver.resolve(ytdlp::write_video_info(*info));
  else call.resolver.reject(info.error());
}

asio::awaitable<void> download(const shell::CommandCall& call) {
  auto args = decode_download_args(call.payload, call.window);
  if (!args) {
    call.resolver.reject(std::move(args.error()));
    co_return;
  }
  auto& active = call.app.state().get<ytdlp::ActiveDownload>();
  ytdlp::DownloadResult result;
  {
    // The channel goes with the run, so the page sees its end before the answer.
    ChannelSink on_progress(std::move(args->on_progress));
    auto running = ytdlp::run_download(std::move(args->url), std::move(args->format), args->size,
                                       std::move(args->output_dir), on_progress, active);
    result = co_await std::move(running);
  }
  if (result) call.resolver.resolve(path_or_null(*result));
  else call.resolver.reject(std::move(result.error()));
}

using Binding = asio::awaitable<void> (*)(const shell::CommandCall&);

// A binding that ends through an internal fault still answers its call, so the page never waits
// for ever; the fault goes to standard error.
platform::async::CommandTask answered(shell::CommandCall call, Binding binding) {
  std::string fault;
  try {
    co_await binding(call);
    co_return;
  } catch (const std::exception& error) {
    fault = error.what();
  } catch (...) {
    fault = "unknown exception";
  }
  std::fprintf(stderr, "internal fault in command %s: %s\n", call.name.c_str(), fault.c_str());
  call.resolver.reject(std::string(internal_fault_text));
}

}  // namespace

bool CommandDispatcher::operator()(shell::CommandCall call) const {
  switch (command_named(call.name)) {
    case Command::fetch_video: platform::async::spawn(answered(std::move(call), fetch_video)); return true;
    case Command::download: platform::async::spawn(answered(std::move(call), download)); return true;
    case Command::cancel_download:
      ytdlp::cancel_download(call.app.state().get<ytdlp::ActiveDownload>());
      call.resolver.resolve("null");
      return true;
    case Command::none: return false;
  }
  return false;
}

}  // namespace kestrel_bay
