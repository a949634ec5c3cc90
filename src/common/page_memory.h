#pragma once
// How the process's allocator treats page-sized buffers. Call once at the start of main, before threads.

namespace quillet {

// Every page turn or zoom step allocates and frees a few page images of some megabytes. glibc would hand
// each back to the kernel (unmapped, or trimmed off the heap top) and take it again zero-filled on the next
// draw: on a virtual machine those page faults cost more than drawing the page. Buffers up to 32 MB (an A4
// page at 200 dpi is 15 MB) are kept in the heap and up to 64 MB of freed heap stays with the process;
// larger images are still mapped and unmapped on their own.
void KeepPageBuffers();

}  // namespace quillet
