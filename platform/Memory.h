#pragma once
// How the process's allocator treats the small blocks it is given back.
//
// By default the C library keeps freed small blocks on quick lists and merges them with their
// neighbours only when a larger request or a larger free next comes along, then all at once.
// A list of a million entries freed a slice at a time between events (or a job's million names
// freed on its thread) leaves millions of blocks waiting: the next chart, string or buffer of
// some size then pays for merging them all, in one call that stalls the main thread for a few
// hundred milliseconds at a moment nobody can foresee. Merged as they are freed, the same work
// is spread over the frees that cause it.
//
// The main of each program that holds the suite's lists or opens the lab (kord, kordtask,
// pelto, install, labctl) calls this before its first thread starts, and so do the benchmarks,
// which must measure the allocator the programs use. Safe to call more than once.

namespace platform {

void mergeFreedBlocksAtOnce();

} // namespace platform
