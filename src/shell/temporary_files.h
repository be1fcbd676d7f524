// Names of the show's temporary files and the clean-up of those a killed run left behind. Every
// temporary name carries the writer's process id ("NAME.part1234" and ".STEM.part1234.mp4" beside
// the output; "vextal-soundtrack-1234-XXXXXX.wav" and "vextal-ffmpeg-1234-XXXXXX.log" in the
// temporary folder), so a later run can tell a file of a run still going from one whose run is
// gone. Main thread.
#pragma once
#include <string>

#include "core/output_file.h"

// "NAME.partPID" beside `path`.
std::string temporaryPathFor(const std::string& path);
// ".STEM.partPID.EXT" beside `path`: hidden, with the extension kept (ffmpeg picks the container
// from it).
std::string hiddenTemporaryPathFor(const std::string& path);
// The stem of a file of ours in the temporary folder: "vextal-WHAT-PID-" (WHAT: "soundtrack",
// "ffmpeg").
std::string temporaryStem(const std::string& what);
// Removes, beside `path`, the temporary files of `path` (either form) whose process has gone, and
// in the temporary folder the soundtracks and ffmpeg logs whose process has gone. Files of runs
// still alive, and anything not named as ours, are left alone.
void removeStaleTemporaries(const std::string& path);
// Opens `out` on the output `path` as every file writer of the show does: a regular file (or a
// new name) is written as temporaryPathFor(path) once the stale temporaries of `path` are gone;
// "-" switches standard output to bytes; a device or FIFO is written in place. False with
// *error as core::OutputFile::open gives it.
bool openOutputFile(core::OutputFile& out, const std::string& path, std::string* error);
