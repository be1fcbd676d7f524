// How the process's allocator hands memory back to the system. Any thread, best called once
// before the GL context is made.
#pragma once

namespace platform {
// Keeps freed blocks, large ones too, for reuse instead of returning them to the system at once.
// A software renderer allocates and frees its per-frame command and vertex buffers every frame;
// fresh pages from the system would be faulted in again each time.
void keepFreedMemoryForReuse();
}  // namespace platform
