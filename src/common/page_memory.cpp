#include "common/page_memory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillet {

void KeepPageBuffers() {
#if defined(__GLIBC__)
  // Setting either value also turns off glibc's own sliding threshold, which trims the heap top after
  // every page once two page images are freed together.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

}  // namespace quillet
