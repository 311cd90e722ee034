#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {

// Line editing for the device console on a terminal: a prompt, the editing keys, a history that
// the up and down arrows walk (kept in `historyFile`, one line each, across runs) and completion
// with the tab key. Built on libedit's readline interface, whose state is global: one LineEditor
// at a time, and readLine is called from one thread only.
//
// While a line is being edited, every line written through foundation::StandardStreams (the
// system log, the script's console, from any thread) is printed above the edited line, which is
// then drawn again, so that what the app writes never cuts through what the person types.
class LineEditor {
public:
    // What the person may be typing: `candidates` for the text from `start` (an offset into the
    // line) to the cursor. `start` may lie before the word under the cursor, for an argument that
    // holds spaces. Asked of the completer on the thread of readLine, with the line up to the
    // cursor; it must not wait for the app.
    struct Completion {
        std::size_t start = 0;
        std::vector<std::string> candidates;
    };
    using Completer = std::function<Completion(const std::string& lineBeforeCursor)>;

    LineEditor(std::string prompt, std::string historyFile, Completer completer);
    ~LineEditor();  // Puts the terminal and standard streams back.
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // The next line the person enters, added to the history when not blank; none at the end of
    // input (Ctrl-D on an empty line, or the terminal gone).
    std::optional<std::string> readLine();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace device
