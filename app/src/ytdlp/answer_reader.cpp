/*
 * Parses yt-dlp's JSON answer into an Info record and its list of Stream formats, using declared
 * record shapes. read_info reads one Info record and then requires the input to end. The formats
 * field is read by read_stream_list, which reads each array element as a Stream. Failures pass
 * upward unchanged and become the reader's positioned message only at the top.
 */
#include "ytdlp/answer_reader.h"

#include "platform/json_record.h"

namespace kestrel_bay::ytdlp {

namespace json = platform::json;

// Found by the record reader for Info's `formats` field.
json::Result<void> read_value(json::Reader& reader, std::vector<Stream>& formats) {
  auto list = read_stream_list(reader);
  if (!list) return std::unexpected(std::move(list).error());
  formats = *std::move(list);
  return {};
}

namespace {

// format_id and ext are required fields; the other nine are declared with json::field, so their
// optional values may be absent.
constexpr json::RecordShape<Stream, 11> stream_shape{
    .name = "struct Stream",
    .with_length = "struct Stream with 11 elements",
    .min_elements = 11,
    .fields = {{
        json::required_field<&Stream::format_id>("format_id"),
        json::required_field<&Stream::ext>("ext"),
        json::field<&Stream::protocol>("protocol"),
        json::field<&Stream::vcodec>("vcodec"),
        json::field<&Stream::acodec>("acodec"),
        json::field<&Stream::height>("height"),
        json::field<&Stream::fps>("fps"),
        json::field<&Stream::abr>("abr"),
        json::field<&Stream::tbr>("tbr"),
        json::field<&Stream::filesize>("filesize"),
        json::field<&Stream::filesize_approx>("filesize_approx"),
    }},
};

// Only title is required; min_elements is 3 while four fields are declared, whereas Stream's two
// counts are equal.
constexpr json::RecordShape<Info, 4> info_shape{
    .name = "struct Info",
    .with_length = "struct Info with 4 elements",
    .min_elements = 3,
    .fields = {{
        json::required_field<&Info::title>("title"),
        json::field<&Info::thumbnail>("thumbnail"),
        json::field<&Info::duration>("duration"),
        json::field<&Info::formats>("formats"),
    }},
};

}  // namespace

json::Result<std::vector<Stream>> read_stream_list(json::Reader& reader) {
  const auto kind = reader.peek();
  if (!kind) return std::unexpected(kind.error());
  // Any value but an array, null included, fails as an invalid type before the array is entered.
  if (*kind != json::Kind::array) return std::unexpected(reader.invalid_type("a sequence"));
  if (auto begun = reader.begin_array(); !begun) return std::unexpected(begun.error());
  std::vector<Stream> list;
  for (;;) {
    const auto more = reader.next_element();
    if (!more) return std::unexpected(more.error());
    // next_element gives false at the array's end, which ends the loop, so an empty array yields
    // an empty list.
    if (!*more) break;
    auto stream = json::read_record(reader, stream_shape);
    if (!stream) return std::unexpected(std::move(stream).error());
    list.push_back(*std::move(stream));
  }
  if (auto ended = reader.end_array(); !ended) return std::unexpected(ended.error());
  return list;
}

std::expected<Info, std::string> read_info(std::string_view output) {
  json::Reader reader(output);
  auto info = json::read_record(reader, info_shape);
  if (info) {
    // Non-blank bytes after the record turn an otherwise parsed Info into a failure.
    if (auto end = reader.finish(); !end) info = std::unexpected(end.error());
  }
  // Errors stay raw until here, where the reader formats them once with the line and column.
  if (!info) return std::unexpected(reader.message(info.error()));
  return *std::move(info);
}

}  // namespace kestrel_bay::ytdlp
