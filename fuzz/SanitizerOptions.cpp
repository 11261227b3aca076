// What AddressSanitizer keeps while a target fuzzes. Left at its defaults it keeps, for good,
// the call stack of every allocation and free, walked by frame pointers; Qt's, SQLite's and the
// C++ library's code keeps none, so a walk that starts in them reads whatever the stack holds
// and almost every stack comes out new (1.5 million of them, 88 MB, after 3,000 inputs of the
// NCF runner; a walk by the debug information finds a twelfth as many, at a quarter of the
// speed). With that and 256 MB of freed memory held back, a target that runs the lab grew by
// some 30 KB an input while its own heap stayed near 40 MB. Without the stacks, and with the
// freed memory of the last few inputs, its size stays flat. A report then names where the
// fault was but not where the memory was taken or freed: run the input it saved again with
// ASAN_OPTIONS=malloc_context_size=30 for those (the tests over the seed inputs do).
extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=0:quarantine_size_mb=64";
}
