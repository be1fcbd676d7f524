// Standard output as a byte stream: a binary output named "-" (a WAV, a PNG, a song image) must
// reach a pipe or a redirected file unchanged. The Windows C runtime opens stdout in text mode,
// which writes each 0x0A byte as 0x0D 0x0A; POSIX streams have no such mode. Kept apart from the
// rest of the platform layer (C runtime only), so that the song tool links it alone. Main thread.
#pragma once

namespace platform {

// From now on stdout carries bytes as they are written (text written after it keeps bare line
// feeds). Flushes what is buffered first. Nothing to do on POSIX systems.
void useBinaryStandardOutput();

}  // namespace platform
