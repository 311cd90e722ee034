#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// One file that a store of the device keeps (user defaults, the location state, the activity
// store): read and decoded in one place, replaced whole and atomically, and never lost unseen.
// The object holds only names; two objects for one path must not write at the same time (each
// store writes its file from one place at a time). Every outcome worth knowing is one
// system-log line that starts with `owner`.
class AtomicFile {
public:
    AtomicFile(std::string path, std::string owner);

    const std::string& path() const { return path_; }
    const std::string& owner() const { return owner_; }

    // Hands the file's bytes to `decode`. A missing file gives false and no line. When the file
    // cannot be read, or `decode` throws (the bytes are not what the store keeps), the file is
    // moved aside to the first free name of NAME.corrupt, NAME.corrupt.1, … (an earlier one is
    // never overwritten) and exactly one line is written, naming the file, the reason, where it
    // went and `consequence` ("starting empty"). True only when `decode` returned.
    bool read(const std::function<void(const std::string& bytes)>& decode, std::string_view consequence) const;

    // Replaces the file with `bytes` so that no reader ever sees a torn file and, once this
    // returns true, the content survives a crash (written beside, synced, renamed over, folder
    // synced). Creates missing folders. On failure: false, one line naming the file and the
    // reason, the old file as it was, and no temporary file left behind.
    bool write(std::string_view bytes) const;

    // Keeps `bytes` aside in a new file under the first free NAME.corrupt… name, with one line
    // "<owner>: <what>; kept as <file>": for a store that drops the part of its file it cannot
    // decode. Returns the file's name, or none (the line then says why) when it cannot be made.
    std::optional<std::string> keepAside(std::string_view bytes, std::string_view what) const;

private:
    std::string path_;
    std::string owner_;
};

// Replaces the file at `path` with `bytes` as AtomicFile::write does, but throws
// std::system_error (with the file and the step in its text) instead of logging.
void writeFileAtomically(const std::string& path, std::string_view bytes);

// The whole content of the file at `path`, or none when there is no such file.
// Throws std::system_error when the file exists but cannot be read.
std::optional<std::string> readFile(const std::string& path);

}  // namespace foundation
