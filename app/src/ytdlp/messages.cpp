/*
 * Writes the probe's result and the progress updates as JSON with the platform writer.
 * write_video_info nests three choice lists under "choices" through write_choice_list, and
 * send_progress builds one stage message and hands it to the sink.
 */
#include "ytdlp/messages.h"

namespace kestrel_bay::ytdlp {

void write_choice_list(platform::json::Writer& writer, std::string_view key, const std::vector<Choice>& choices) {
  writer.key(key);
  // The list is written as an array even when it is empty.
  writer.begin_array();
  for (const auto& choice : choices) {
    writer.begin_object();
    writer.key("label");
    writer.string(choice.label);
    writer.key("format");
    writer.string(choice.format);
    writer.key("size");
    // An unknown size is written as null.
    writer.unsigned_or_null(choice.size);
    writer.end_object();
  }
  writer.end_array();
}

std::string write_video_info(const VideoInfo& info) {
  platform::json::Writer writer;
  writer.begin_object();
  writer.key("title");
  writer.string(info.title);
  writer.key("thumbnail");
  writer.string_or_null(info.thumbnail);
  writer.key("duration");
  writer.number_or_null(info.duration);
  writer.key("choices");
  writer.begin_object();
  write_choice_list(writer, "videoAudio", info.choices.video_audio);
  write_choice_list(writer, "audio", info.choices.audio);
  write_choice_list(writer, "video", info.choices.video);
  writer.end_object();
  writer.end_object();
  return writer.take();
}

std::expected<void, std::string> send_progress(ProgressSink& sink, const Progress& progress) {
  platform::json::Writer writer;
  writer.begin_object();
  writer.key("stage");
  // Any progress that is not Downloading is written as the merging stage, with no percent.
  if (const auto* downloading = std::get_if<Downloading>(&progress)) {
    writer.string("downloading");
    writer.key("percent");
    writer.number(downloading->percent);
  } else {
    writer.string("merging");
  }
  writer.end_object();
  return sink.send(writer.take());
}

}  // namespace kestrel_bay::ytdlp
