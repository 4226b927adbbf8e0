#include "app/largeblocks.h"

#include <cstdlib> // says whether this is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelta {

void map_large_blocks()
{
#if defined(__GLIBC__)
    // A fixed threshold also ends malloc's raising it as blocks are freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

} // namespace zelta
