/*
 * Turns lines of text into events on the simulated device, read from a script, a pipe or a
 * terminal. The loop in run cuts comments, hands each remaining line to execute and waits for the
 * app to settle before it reads the next, so a command meets the finished effects of the one
 * before. Calls into the app's delegate go through onMain, while the location service and the
 * activity store are called straight from the console's thread. A failed command prints its reason
 * to stderr and yields false, which run remembers for the exit status without stopping.
 */
#include "platform/device/DeviceConsole.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>

#include <unistd.h>

#include "platform/activitykit/ActivityStore.h"
#include "platform/corelocation/CLLocation.h"
#include "platform/corelocation/LocationService.h"
#include "platform/device/LiveActivityDisplay.h"
#include "platform/device/Settle.h"
#include "platform/foundation/StateFolder.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/URL.h"
#include "platform/services/ServiceJournal.h"
#include "platform/uikit/ApplicationDevice.h"

namespace device {
namespace {

// The whole text must be one finite number: "5m" fails because the parse stops before the end, ""
// because there is nothing to parse, and "inf" or "nan" at the isfinite test. A leading plus sign
// or space is refused too, as from_chars takes neither.
std::optional<double> parseNumber(const std::string& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Matches are exact and case-sensitive; these spellings are repeated in the candidates of complete
// and the usage text of execute, so a new status has to be added there as well.
std::optional<corelocation::CLAuthorizationStatus> parseAuthorization(const std::string& text) {
    using S = corelocation::CLAuthorizationStatus;
    if (text == "notDetermined") return S::notDetermined;
    if (text == "restricted") return S::restricted;
    if (text == "denied") return S::denied;
    if (text == "always") return S::authorizedAlways;
    if (text == "whenInUse") return S::authorizedWhenInUse;
    return std::nullopt;
}

void printLine(const std::string& line) {
    // Text and line break go out in one write, and the flush lets a program reading through a pipe
    // see the line at once.
    const std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

// Quotes group characters without ending a word, so a"b c"d is the single word ab cd. There is no
// escape character, and a quote left open runs to the end of the line.
std::vector<std::string> splitCommand(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"') quoted = false;
            else word += c;
        } else if (c == '"') {
            // Marking the word as begun at the quote itself is what makes "" an empty argument
            // instead of nothing.
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            // The clear is needed because a moved-from string has no specified content. Runs of
            // blanks add no empty words, since inWord is already false at the second one.
            if (inWord) words.push_back(std::move(word)), word.clear(), inWord = false;
        } else {
            word += c, inWord = true;
        }
    }
    // The last word has no blank after it to push it.
    if (inWord) words.push_back(std::move(word));
    return words;
}

DeviceConsole::DeviceConsole(std::shared_ptr<uikit::UIApplication> application,
                             std::shared_ptr<uikit::UIApplicationDelegate> delegate, std::string program)
    : application_(std::move(application)),
      delegate_(std::move(delegate)),
      program_(std::move(program)),
      display_(std::make_unique<LiveActivityDisplay>()) {}

// Defined here, where LiveActivityDisplay is a complete type, as the unique_ptr needs in order to
// delete it.
DeviceConsole::~DeviceConsole() = default;

// The result is false in every case, so that callers can report and give up in one return
// statement.
bool DeviceConsole::fail(const std::string& message) {
    std::cerr << program_ << ": " << message << std::endl;
    return false;
}

// The callers' lambdas capture locals by reference, so this has to block until the work has run;
// queueing it without waiting would leave those references dangling.
void DeviceConsole::onMain(const std::function<void()>& work) { dispatch::main().sync(work); }

// Returns 1 if at least one command failed and 0 otherwise, after quit or the end of the input.
int DeviceConsole::run(std::istream& in) {
    Settle::waitUntilSettled();  // the launch's own work first
    std::optional<LineEditor> editor;
    // Prompt, history and completion are for a person at a terminal; a script stream or piped
    // input is read with plain getline.
    if (&in == &std::cin && isatty(STDIN_FILENO))
        editor.emplace(program_ + "> ", foundation::StateFolder::pathFor("console-history").value_or(""),
                       [this](const std::string& line) { return complete(line); });
    bool failed = false;
    while (!quit_) {
        std::string line;
        if (editor) {
            // Refreshed before each prompt, since complete offers only these stored copies while
            // the line is being typed.
            gatherCompletions();
            auto entered = editor->readLine();
            if (!entered) break;
            line = std::move(*entered);
        } else if (!std::getline(in, line)) {
            break;
        }
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        // A blank line, or one that held only a comment, neither waits nor touches the exit
        // status.
        if (splitCommand(line).empty()) continue;
        // The operator |= evaluates its right side even when failed is already true; a
        // short-circuiting || in its place would skip the commands after the first failure.
        failed |= !execute(line);
        Settle::waitUntilSettled();
    }
    return failed ? 1 : 0;
}

void DeviceConsole::gatherCompletions() {
    regionIdentifiers_ = corelocation::LocationService::monitoredIdentifiers();
    buttonLabels_ = display_->buttonLabels();
}

// Gives the index where the text to replace starts, and the candidates for it, not filtered by
// what is typed so far. For "auth al" the last blank is at 4, so start is 5, the words before are
// just auth, and the statuses are offered.
LineEditor::Completion DeviceConsole::complete(const std::string& line) const {
    const auto space = line.find_last_of(" \t");
    LineEditor::Completion completion{space == std::string::npos ? 0 : space + 1, {}};
    const std::vector<std::string> before = splitCommand(line.substr(0, completion.start));
    auto& candidates = completion.candidates;
    if (before.empty()) {
        for (const auto& command : deviceCommands()) candidates.emplace_back(command.name);
        return completion;
    }
    const std::string& command = before[0];
    if (command == "tap") {
        // A label may hold spaces: the whole rest of the line is one argument.
        const auto commandStart = line.find_first_not_of(" \t");
        // For "tap Stop ti" the command starts at 0, the blank after it is at 3 and the argument
        // at 4, so start becomes 4 rather than 9. With only "tap " typed there is no argument yet
        // and start is the line's length.
        const auto argument = line.find_first_not_of(" \t", line.find_first_of(" \t", commandStart));
        completion.start = argument == std::string::npos ? line.size() : argument;
        candidates = buttonLabels_;
    } else if (command == "show" && before.back() != "--at" && before.back() != "--svg") {
        // Offered at any position after show, as options and presentation may come in any order,
        // but not where --at or --svg awaits its value.
        candidates = {"lock", "expanded", "compact", "minimal"};
    } else if (before.size() == 1) {
        if (command == "help")
            for (const auto& c : deviceCommands()) candidates.emplace_back(c.name);
        if (command == "auth") candidates = {"notDetermined", "restricted", "denied", "always", "whenInUse"};
        if (command == "enter" || command == "exit" || command == "monitor-fail") candidates = regionIdentifiers_;
    }
    return completion;
}

// Also the last step of tap and tap-island, whose links reach the app just as a typed URL does.
bool DeviceConsole::openURL(const std::string& text) {
    const auto url = foundation::URL::fromString(text);
    if (!url) return fail("open: not a URL: '" + text + "'");
    onMain([&] { delegate_->applicationOpenURL(application_, url, {}); });
    return true;
}

bool DeviceConsole::continueURL(const std::string& text) {
    const auto url = foundation::URL::fromString(text);
    // The same condition as for --continue-url at launch: a browsing activity carries a web page,
    // so other schemes are refused before the app hears of them.
    if (!url || (url->scheme() != "http" && url->scheme() != "https"))
        return fail("continue: not a web-page URL: '" + text + "'");
    const auto activity = std::make_shared<foundation::UserActivity>(foundation::UserActivity::kBrowsingWeb, url);
    onMain([&] { delegate_->applicationContinueUserActivity(application_, activity, [](auto) {}); });
    return true;
}

bool DeviceConsole::execute(const std::string& line) {
    const std::vector<std::string> w = splitCommand(line);
    if (w.empty()) return true;
    const std::string& command = w[0];
    // Counts the arguments without the command word. The subtraction cannot wrap, because an empty
    // w has returned above.
    const auto arity = [&](std::size_t min, std::size_t max) {
        return w.size() - 1 >= min && w.size() - 1 <= max;
    };
    const auto usage = [&](const std::string& form) { return fail(command + ": usage: " + form); };

    if (command == "quit") {
        quit_ = true;
        return true;
    }
    if (command == "open") return arity(1, 1) ? openURL(w[1]) : usage("open URL");
    if (command == "continue") return arity(1, 1) ? continueURL(w[1]) : usage("continue URL");
    if (command == "foreground" || command == "background") {
        if (!arity(0, 0)) return usage(command);
        const bool foreground = command == "foreground";
        onMain([&] {
            // The old state is read before it is overwritten, in the same block on the main queue.
            // A second foreground in a row therefore finds the app active and does not call
            // applicationDidBecomeActive again.
            const auto before = application_->applicationState();
            uikit::ApplicationDevice::setApplicationState(foreground ? uikit::UIApplicationState::active
                                                                     : uikit::UIApplicationState::background);
            if (foreground && before != uikit::UIApplicationState::active)
                delegate_->applicationDidBecomeActive(application_);
        });
        return true;
    }
    if (command == "auth") {
        if (!arity(1, 1)) return usage("auth notDetermined|restricted|denied|always|whenInUse");
        const auto status = parseAuthorization(w[1]);
        if (!status) return fail("auth: unknown status '" + w[1] + "'");
        corelocation::LocationService::setAuthorizationStatus(*status);
        return true;
    }
    if (command == "fix") {
        if (!arity(2, 3)) return usage("fix LAT LON [ACCURACY]");
        const auto lat = parseNumber(w[1]), lon = parseNumber(w[2]);
        // A missing accuracy means 5 metres, while one that is given but unreadable stays empty
        // and is refused below.
        const auto accuracy = w.size() > 3 ? parseNumber(w[3]) : std::optional<double>(5.0);
        // The tests for empty values come first, as the later ones dereference them. The limits
        // themselves are allowed: latitude 90 passes, 90.5 does not.
        if (!lat || !lon || !accuracy || std::abs(*lat) > 90 || std::abs(*lon) > 180 || *accuracy < 0)
            return fail("fix: needs latitude (-90…90), longitude (-180…180) and an accuracy ≥ 0 in metres");
        corelocation::LocationService::reportFix(corelocation::CLLocation(
            {*lat, *lon}, 0, *accuracy, -1, -1, std::chrono::system_clock::now()));
        return true;
    }
    if (command == "nofix") {
        if (!arity(0, 0)) return usage("nofix");
        corelocation::LocationService::clearFix();
        return true;
    }
    if (command == "enter" || command == "exit") {
        if (!arity(1, 1)) return usage(command + " ID");
        const bool known = command == "enter" ? corelocation::LocationService::reportEnter(w[1])
                                              : corelocation::LocationService::reportExit(w[1]);
        return known || fail(command + ": no monitored region '" + w[1] + "'");
    }
    if (command == "monitor-fail") {
        if (w.size() < 3) return usage("monitor-fail ID TEXT");
        // The remaining words are joined by single spaces, so unquoted runs of blanks shrink to
        // one; quoting the text keeps them.
        std::string text = w[2];
        for (std::size_t i = 3; i < w.size(); ++i) text += " " + w[i];
        return corelocation::LocationService::reportMonitoringFailure(w[1], text) ||
               fail("monitor-fail: no monitored region '" + w[1] + "'");
    }
    if (command == "expire") {
        if (!arity(0, 0)) return usage("expire");
        uikit::ApplicationDevice::expireBackgroundTasks();
        return true;
    }
    if (command == "wait") {
        // A wrong number of arguments and an unreadable number both end up empty here and share
        // the usage message.
        const auto seconds = arity(1, 1) ? parseNumber(w[1]) : std::nullopt;
        if (!seconds || *seconds < 0) return usage("wait SECONDS");
        // The app runs on the main thread meanwhile; this thread only lets the time pass.
        std::this_thread::sleep_for(std::chrono::duration<double>(*seconds));
        return true;
    }
    if (command == "help") {
        if (!arity(0, 1)) return usage("help [COMMAND]");
        if (w.size() == 1) {
            for (const auto& c : deviceCommands()) printLine(helpLine(c));
            return true;
        }
        const DeviceCommand* c = deviceCommand(w[1]);
        if (!c) return fail("help: no command '" + w[1] + "'");
        printLine(helpLine(*c));
        return true;
    }
    if (command == "services") {
        // Names only: what the services were given may hold secrets of the configuration.
        if (!arity(0, 0)) return usage("services");
        for (const auto& name : services::ServiceJournal::names()) printLine(name);
        return true;
    }
    if (command == "activities") {
        if (!arity(0, 0)) return usage("activities");
        const auto records = activitykit::ActivityStore::shared().records("LiveTimerWidgetAttributes");
        if (records.empty()) printLine("no running Live Activities");
        for (const auto& r : records)
            printLine(r.type + " " + r.id + " " + r.attributes.dump() + " " + r.contentState.dump());
        return true;
    }
    if (command == "show") {
        std::string presentation = "lock";
        std::optional<double> at;
        std::optional<std::string> svg;
        for (std::size_t i = 1; i < w.size(); ++i) {
            // An option standing last has no value and falls through to the usage message.
            // Otherwise ++i consumes the value, so a file named lock after --svg is not taken for
            // a presentation. When something is given twice, the later one counts.
            if (w[i] == "--at" && i + 1 < w.size()) {
                at = parseNumber(w[++i]);
                if (!at) return fail("show: --at takes milliseconds since 1970");
            } else if (w[i] == "--svg" && i + 1 < w.size()) {
                svg = w[++i];
            } else if (w[i] == "lock" || w[i] == "expanded" || w[i] == "compact" || w[i] == "minimal") {
                presentation = w[i];
            } else {
                return usage("show [lock|expanded|compact|minimal] [--at MS] [--svg FILE]");
            }
        }
        std::string error;
        const auto drawing = display_->show(presentation, at, svg, error);
        if (!drawing) return fail("show: " + error);
        // Written by its size and exactly as drawn, with no line break added.
        std::fwrite(drawing->data(), 1, drawing->size(), stdout);
        std::fflush(stdout);
        return true;
    }
    if (command == "tap" || command == "tap-island") {
        std::string error;
        std::optional<std::string> link;
        if (command == "tap") {
            if (w.size() < 2) return usage("tap TEXT");
            // Joined again so that a label with spaces needs no quotes: tap Stop timer looks for
            // "Stop timer".
            std::string label = w[1];
            for (std::size_t i = 2; i < w.size(); ++i) label += " " + w[i];
            link = display_->tap(label, error);
        } else {
            if (!arity(0, 0)) return usage("tap-island");
            link = display_->tapIsland(error);
        }
        if (!link) return fail(command + ": " + error);
        return openURL(*link);
    }
    // Reached only when no branch above took the command, since each of them returns.
    return fail("unknown command '" + command + "' (try " + program_ + " --help)");
}

}  // namespace device
