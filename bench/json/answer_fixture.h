#pragma once

#include <string>

namespace kestrel_bay::bench {

// A "--dump-single-json" answer shaped like a real one, about 1 MB: 100 formats with long signed
// URLs, request headers and fragment lists, a thumbnail list, a long description, a heat map,
// and automatic captions in 150 languages with 6 entries each. Written the way yt-dlp writes
// it (", " and ": " between tokens, non-ASCII partly raw, partly escaped).
std::string answer_fixture();

}  // namespace kestrel_bay::bench
