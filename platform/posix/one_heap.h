#pragma once
// One malloc heap for every thread of the process. The C library gives each thread that first
// allocates or frees memory a heap of its own, reserved and trimmed with mmap and munmap: for the
// renderer's worker threads, which allocate nothing, that costs a small picture a tenth of its
// time as the thread ends, and the address space lock it takes holds up the other threads.
namespace sphere::posix {

// Call before the first thread starts.
void shareOneHeap();

}  // namespace sphere::posix
