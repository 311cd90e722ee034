#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// The system log. Each write is one line of plain text, taken as data: nothing in it is read as
// a format, so an identifier holding "%s" or "%n" is written unchanged. Lines go to standard
// error, to the file set with setFile, and to every live Capture. Safe from any thread; lines
// written from several threads never interleave within a line.
class SystemLog {
public:
    static void write(std::string_view line);

    // Also append every later line to `path` (created when missing); an empty path stops that.
    // Returns false, and changes nothing, when the file cannot be opened.
    static bool setFile(const std::string& path);
    // Standard error is on by default; a device run that only wants its file turns it off.
    static void setStandardErrorEnabled(bool enabled);

    // Collects, for its lifetime, every line written; for tests.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        std::vector<std::string> lines() const;
        bool contains(std::string_view line) const;
        void clear();

    private:
        friend class SystemLog;
        std::vector<std::string> lines_;
    };
};

}  // namespace foundation
