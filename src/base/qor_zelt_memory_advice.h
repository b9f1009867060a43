#pragma once

// Advice to the operating system about large blocks the frame path sweeps.

#include <cstddef>

namespace qorzelt {

// Asks for the block to be backed by huge pages where the system offers them on request. The
// image rings are swept row by row, each row a stride of several kilobytes below the last, so
// with small pages nearly every row of a seam or a strip is a page of its own and a translation
// miss; huge pages cut those misses. Call before the block is first touched. Only a hint: the
// block is usable whatever the system does with it.
void adviseHugePages(void* block, std::size_t bytes) noexcept;

}  // namespace qorzelt
