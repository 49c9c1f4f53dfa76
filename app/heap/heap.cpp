// The window's heap: jemalloc, asked to back its memory with transparent huge
// pages. Opening a large map touches tens of megabytes of fresh memory (the
// file's text, its document, the decoded layers, the chunk images). Faulting
// that in one 4 KiB page at a time can cost more than the work itself where a
// page fault is dear (about 14 us each on the virtual machines this was
// measured on: 17 ms for 5 MB), while a 2 MiB page takes one fault for 512.
// The window and the benchmarks that time it link this file; the command-line
// tool and the tests keep the system's allocator. MALLOC_CONF still overrides.

extern "C" {
// Read by jemalloc when it starts.
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
