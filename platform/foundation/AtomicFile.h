#pragma once

#include <optional>
#include <string>

namespace foundation {

// Replaces the file at `path` with `bytes` so that, once this returns, the new content survives
// a crash or kill of the process, and no reader ever sees a torn file: the bytes go to a
// temporary file beside it, are synced, and the temporary file is renamed over the old one.
// Creates missing parent folders. Throws std::system_error when the disk refuses; the old file
// is then left as it was.
void writeFileAtomically(const std::string& path, const std::string& bytes);

// The whole content of the file at `path`, or none when there is no such file.
// Throws std::system_error when the file exists but cannot be read.
std::optional<std::string> readFile(const std::string& path);

}  // namespace foundation
