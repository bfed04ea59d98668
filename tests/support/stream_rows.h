#pragma once

#include "ytdlp/format_ordering.h"
#include "ytdlp/records.h"

#include <string>
#include <vector>

namespace kb_test {

// A row of yt-dlp's format list: the id and container every row needs; the other fields by name.
inline kestrel_bay::ytdlp::Stream entry(std::string id, std::string ext, kestrel_bay::ytdlp::Stream fields = {}) {
  fields.format_id = std::move(id);
  fields.ext = std::move(ext);
  return fields;
}

// The rows as the engine's list of references to them.
inline kestrel_bay::ytdlp::FormatList refs(const std::vector<kestrel_bay::ytdlp::Stream>& rows) {
  kestrel_bay::ytdlp::FormatList list;
  for (const auto& row : rows) list.push_back(&row);
  return list;
}

}  // namespace kb_test
