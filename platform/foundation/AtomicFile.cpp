/*
 * Replaces, reads and sets aside whole files through direct system calls. A write goes to a ".tmp"
 * file beside the target, which is synced and then renamed over it; a read gives the whole
 * content, or none for a missing file. AtomicFile builds on these two functions and turns their
 * system errors into a return value and one log line, and it moves a file that cannot be read or
 * decoded to a ".corrupt" name. The temporary name depends on the path alone, so two writes to one
 * path must not overlap.
 */
#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/foundation/SystemLog.h"

namespace foundation {
namespace {

[[noreturn]] void fail(int err, const std::string& what) { throw std::system_error(err, std::generic_category(), what); }

// A system error gives just its code's text, since its what() would repeat the path that the log
// line already names. Other exceptions, such as those a decoder throws, give their what().
std::string reasonOf(const std::exception& e) {
    if (const auto* s = dynamic_cast<const std::system_error*>(&e)) return s->code().message();
    if (const auto* f = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) return f->code().message();
    return e.what();
}

// NAME.corrupt, then NAME.corrupt.1, NAME.corrupt.2, …
std::string asideName(const std::string& path, unsigned n) {
    return n == 0 ? path + ".corrupt" : path + ".corrupt." + std::to_string(n);
}

// A bound only so that a folder full of kept-aside files cannot keep us looking for ever.
constexpr unsigned kAsideLimit = 10000;

// Moves `path` to the first free kept-aside name without ever replacing one; the name, or the
// reason it could not be moved.
std::optional<std::string> moveAside(const std::string& path, std::string& reason) {
    for (unsigned n = 0; n < kAsideLimit; ++n) {
        const std::string aside = asideName(path, n);
        // The flag makes the test for a free name and the move one step, so a name taken a moment
        // before gives EEXIST and the loop goes on. With NAME.corrupt and NAME.corrupt.1 present,
        // the file lands on NAME.corrupt.2.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        // Only a taken name is worth another try; any other failure, such as a missing source,
        // ends the search with its reason.
        if (errno != EEXIST) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
    }
    reason = "too many kept-aside files";
    return std::nullopt;
}

void writeAll(int fd, std::string_view bytes, const std::string& temp) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        // A signal arrived before a byte was written, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno, "writing " + temp);
        // One call may take fewer bytes than asked: of 10 bytes with 4 taken, the next round
        // writes the other 6.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes) {
    const std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) fail(ec.value(), "making the folder of " + path);
    }
    // Beside the target, hence in the same folder, because a rename cannot cross file systems.
    const std::string temp = path + ".tmp";
    // O_TRUNC drops whatever an interrupted earlier write left under this name. The mode, owner
    // access only, becomes that of the target after the rename.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail(errno, "opening " + temp);
    try {
        writeAll(fd, bytes, temp);
        // The content must be on disk before the rename, or a crash could leave the final name on
        // a file whose bytes never arrived.
        if (::fsync(fd) != 0) fail(errno, "syncing " + temp);
        if (::close(fd) != 0) {
            const int err = errno;
            ::unlink(temp.c_str());
            fail(err, "closing " + temp);
        }
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // The rename swaps the name in one step: whoever opens the path gets the whole old file or the
    // whole new one.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // Kept before the unlink, which may set errno itself.
        const int err = errno;
        ::unlink(temp.c_str());
        fail(err, "renaming " + temp);
    }
    // The rename itself must reach the disk for the new file to survive a crash.
    const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

std::optional<std::string> readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file counts as none. Any other failure throws, so that a caller does not
        // take an unreadable file for an absent one and start empty without a word.
        if (errno == ENOENT) return std::nullopt;
        fail(errno, "opening " + path);
    }
    // Read straight into the string, sized once from the file's length; a file that grows or
    // shrinks meanwhile is still read to its end.
    std::string out;
    struct stat st {};
    // A failed fstat or a reported length of zero just starts the buffer at one byte, and the loop
    // grows it.
    std::size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    // The spare byte leaves room for the read that finds the end: a file of 100 bytes fills 100 of
    // 101, and the next read returns 0 without the buffer being doubled.
    out.resize(size + 1);
    std::size_t used = 0;
    for (;;) {
        // A read into no room would return 0 and look like the end of the file, so the buffer
        // grows first.
        if (used == out.size()) out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            fail(err, "reading " + path);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(used);
    return out;
}

AtomicFile::AtomicFile(std::string path, std::string owner) : path_(std::move(path)), owner_(std::move(owner)) {}

// Runs `decode` inside the try, so that a std::exception from it is handled like a failed read.
// Since the file is then moved away, the next read finds none and returns false without a line.
// What `decode` changed before it threw is not undone here.
bool AtomicFile::read(const std::function<void(const std::string&)>& decode, std::string_view consequence) const {
    std::string reason;
    try {
        const auto bytes = readFile(path_);
        if (!bytes) return false;
        decode(*bytes);
        return true;
    } catch (const std::exception& e) {
        reason = reasonOf(e);
    }
    std::string moveFailure;
    const auto aside = moveAside(path_, moveFailure);
    SystemLog::write(owner_ + ": cannot read " + path_ + " (" + reason + "); " +
                     (aside ? "kept as " + *aside : "could not keep it aside (" + moveFailure + ")") + "; " +
                     std::string(consequence));
    return false;
}

bool AtomicFile::write(std::string_view bytes) const {
    try {
        writeFileAtomically(path_, bytes);
        return true;
    } catch (const std::system_error& e) {
        SystemLog::write(owner_ + ": cannot write " + path_ + " (" + e.code().message() + ")");
        return false;
    }
}

std::optional<std::string> AtomicFile::keepAside(std::string_view bytes, std::string_view what) const {
    std::string reason = "too many kept-aside files";
    for (unsigned n = 0; n < kAsideLimit; ++n) {
        const std::string aside = asideName(path_, n);
        // O_EXCL creates the file or fails with EEXIST, so the name is claimed without overwriting
        // an earlier copy. The file at path_ itself is not touched.
        const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            reason = std::strerror(errno);
            break;
        }
        try {
            // A copy that cannot be written and synced in full is removed again, and the search
            // ends there instead of trying the next name.
            writeAll(fd, bytes, aside);
            if (::fsync(fd) != 0) fail(errno, "syncing " + aside);
            ::close(fd);
        } catch (const std::system_error& e) {
            ::close(fd);
            ::unlink(aside.c_str());
            reason = e.code().message();
            break;
        }
        SystemLog::write(owner_ + ": " + std::string(what) + "; kept as " + aside);
        return aside;
    }
    SystemLog::write(owner_ + ": " + std::string(what) + "; could not keep it aside (" + reason + ")");
    return std::nullopt;
}

}  // namespace foundation
