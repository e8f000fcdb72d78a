// Large blocks (canvases, whole files) are touched page by page as they are
// filled; on a virtual machine each 4 KiB fault costs tens of microseconds,
// more than the filling. Asking for transparent huge pages before the first
// touch makes a 16 MiB canvas eight faults instead of four thousand.
#pragma once

#include <cstddef>

// Advises the whole 2 MiB pages inside [block, block + bytes); harmless where
// the kernel has no huge pages or the block is small.
void adviseLargePages(void* block, size_t bytes);
