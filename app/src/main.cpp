// Kestrel Bay: saves YouTube videos, with or without their sound, into a folder the user picks.

#include "startup.h"

#include <malloc.h>

namespace {

// glibc's own starting threshold above which a block is mapped by itself.
constexpr int mapped_block_threshold = 128 * 1024;

// glibc raises its threshold to the largest mapped block freed so far; after that the window's
// large, short-lived drawing buffers come from the heap, whose free space the process keeps, and
// every download drawn and cancelled left about a megabyte behind. A fixed threshold keeps them
// mapped, so that freeing them returns their pages.
void keep_heap_bounded() { mallopt(M_MMAP_THRESHOLD, mapped_block_threshold); }

}  // namespace

int main() {
  keep_heap_bounded();
  return kestrel_bay::run_app();
}
