#include "platform/device/LineEditor.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>

// libedit's readline interface; its header needs stdio first.
#include <editline/readline.h>

#include "platform/foundation/StandardStreams.h"

namespace device {
namespace {

constexpr std::size_t kHistoryLines = 500;
// Moves to the start of the terminal's line and clears it.
constexpr const char* kClearLine = "\r\033[K";

}  // namespace

// Everything libedit's global state is touched under `mutex`: by readLine's thread while it
// hands a key to the editor, and by any thread that writes a line while one is being edited.
struct LineEditor::State {
    std::mutex mutex;
    bool showing = false;  // a prompt and the line being edited are on the terminal
    std::string prompt;
    std::string historyFile;
    Completer completer;
    bool done = false;
    std::optional<std::string> line;
    std::vector<std::string> matches;
    std::string lastHistoryLine;
};

namespace {

// libedit calls plain functions: the one editor there is.
LineEditor::State* active = nullptr;

void clearLine() {
    std::fputs(kClearLine, rl_outstream);
    std::fflush(rl_outstream);
}

void onLine(char* line) {
    active->done = true;
    active->line.reset();
    if (line) {
        active->line = line;
        std::free(line);
    }
}

char** complete(const char*, int start, int end) {
    rl_attempted_completion_over = 1;  // no file names
    active->matches.clear();
    const std::string before(rl_line_buffer, static_cast<std::size_t>(end));
    const LineEditor::Completion completion = active->completer(before);
    if (completion.start > static_cast<std::size_t>(start)) return nullptr;
    const std::string typed = before.substr(completion.start);
    for (const auto& candidate : completion.candidates)
        if (candidate.compare(0, typed.size(), typed) == 0 && candidate.size() >= typed.size())
            active->matches.push_back(candidate.substr(static_cast<std::size_t>(start) - completion.start));
    const auto& matches = active->matches;
    if (matches.empty()) return nullptr;
    // As the editor takes them, allocated with malloc: the longest common beginning, then every
    // match, then a null; a single match is its own common beginning.
    std::string common = matches.front();
    for (const auto& match : matches)
        common.resize(std::mismatch(common.begin(), common.end(), match.begin(), match.end()).first - common.begin());
    auto** list = static_cast<char**>(std::malloc((matches.size() + 2) * sizeof(char*)));
    if (!list) return nullptr;
    list[0] = strdup(common.c_str());
    for (std::size_t i = 0; i < matches.size(); ++i) list[i + 1] = strdup(matches[i].c_str());
    list[matches.size() + 1] = nullptr;
    return list;
}

// Blank lines and repeats of the line before are not kept.
void remember(LineEditor::State& s, const std::string& line) {
    if (line.find_first_not_of(" \t") == std::string::npos || line == s.lastHistoryLine) return;
    add_history(line.c_str());
    s.lastHistoryLine = line;
    if (!s.historyFile.empty()) std::ofstream(s.historyFile, std::ios::app) << line << '\n';
}

}  // namespace

LineEditor::LineEditor(std::string prompt, std::string historyFile, Completer completer)
    : state_(std::make_shared<State>()) {
    state_->prompt = std::move(prompt);
    state_->historyFile = std::move(historyFile);
    state_->completer = std::move(completer);
    active = state_.get();

    rl_readline_name = "corvela";
    rl_instream = stdin;
    rl_outstream = stdout;
    rl_attempted_completion_function = complete;
    rl_basic_word_break_characters = " \t";
    // Listing every candidate at once: a question would hold the editor while the app writes.
    rl_completion_query_items = 1 << 20;
    rl_initialize();
    using_history();
    stifle_history(kHistoryLines);

    if (!state_->historyFile.empty()) {
        std::deque<std::string> lines;
        std::size_t read = 0;
        std::ifstream in(state_->historyFile);
        for (std::string line; std::getline(in, line); ++read) {
            if (line.empty()) continue;
            lines.push_back(line);
            if (lines.size() > kHistoryLines) lines.pop_front();
        }
        in.close();
        // Lines are appended as they are entered; the file is cut back to what is kept now and then.
        if (read > 2 * kHistoryLines) {
            std::ofstream out(state_->historyFile, std::ios::trunc);
            for (const auto& line : lines) out << line << '\n';
        }
        for (const auto& line : lines) add_history(line.c_str());
        if (!lines.empty()) state_->lastHistoryLine = lines.back();
    }

    foundation::StandardStreams::setGuard([state = state_](const std::function<void()>& write) {
        std::lock_guard lock(state->mutex);
        if (!state->showing) return write();
        clearLine();
        write();
        rl_forced_update_display();
    });
}

LineEditor::~LineEditor() {
    foundation::StandardStreams::setGuard({});
    std::lock_guard lock(state_->mutex);
    active = nullptr;
}

std::optional<std::string> LineEditor::readLine() {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.done = false;
        s.line.reset();
        rl_callback_handler_install(s.prompt.c_str(), onLine);
        s.showing = true;
    }
    for (;;) {
        pollfd input{fileno(rl_instream), POLLIN, 0};
        const int ready = poll(&input, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        std::lock_guard lock(s.mutex);
        if (ready < 0 || (input.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            s.done = true;  // the terminal is gone
            s.line.reset();
        } else {
            rl_callback_read_char();
        }
        if (!s.done) continue;
        s.showing = false;
        rl_callback_handler_remove();
        // libedit draws the next prompt as soon as it hands a line over; it comes back when the
        // next line is read, after what this one causes has been written.
        clearLine();
        if (s.line) remember(s, s.line->substr(0, s.line->find_last_not_of(" \t") + 1));
        return s.line;
    }
}

}  // namespace device
