/*
 * Limits glibc's malloc to a single arena; elsewhere it does nothing.
 */
#include "platform/posix/one_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sphere::posix {

void shareOneHeap() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace sphere::posix
