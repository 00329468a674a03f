// Hints to the system about how memory is backed.
#pragma once

#include <cstddef>

namespace platform {

// The size of the large pages the system can back memory with (2 MiB on x86-64).
inline constexpr size_t kLargePageBytes = size_t{2} << 20;

// Asks the system to back the whole large pages inside [p, p + bytes) with large pages where it
// can, which saves one page fault per 4 KiB when the range is filled. Only a hint: nothing
// changes where the system cannot or will not.
void AdviseLargePages(void* p, size_t bytes);

// Memory of the given size, all zero, in pages of its own that the system backs only where they
// are first touched: a large table that a program may never use costs it no page until it does.
// Ends the program, as operator new does (std::bad_alloc), when the system has no address space left.
void* AllocateZeroPages(size_t bytes);
void FreeZeroPages(void* p, size_t bytes);
// The same in whole large pages from a large-page boundary, advised as such: a table read all
// over at random (the map's cells) then costs the processor one address translation per 2 MiB
// instead of one per 4 KiB, and the first touch of one of its large pages backs the whole of it.
void* AllocateZeroLargePages(size_t bytes);
void FreeZeroLargePages(void* p, size_t bytes);

} // namespace platform
