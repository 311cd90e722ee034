#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/DeviceOptions.h"
#include "platform/device/LineEditor.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIApplicationDelegate.h"

namespace device {

class LiveActivityDisplay;

// The device console: carries out device commands against the running app, one at a time,
// each followed by a wait until the app has settled, so that what a command caused is printed
// before the next command runs. Runs on a thread of its own while the main thread runs the app's
// run loop; everything it does to the app it does on the main thread, as the system would.
class DeviceConsole {
public:
    DeviceConsole(std::shared_ptr<uikit::UIApplication> application,
                  std::shared_ptr<uikit::UIApplicationDelegate> delegate, std::string program);
    ~DeviceConsole();

    // Reads commands from `in` until `quit` or the end; returns the exit status (0, or 1 when a
    // command failed). Errors go to standard error and the console goes on. When `in` is
    // standard input on a terminal, a person types the commands: a prompt, line editing, a
    // history kept in the device's state folder and completion (LineEditor).
    int run(std::istream& in);

    // One command line; false when it was not understood or could not be carried out.
    bool execute(const std::string& line);
    bool quitRequested() const { return quit_; }

private:
    bool fail(const std::string& message);
    void onMain(const std::function<void()>& work);
    bool openURL(const std::string& text);
    bool continueURL(const std::string& text);
    // What completion offers is gathered before each line, while the app is settled: the editor
    // must not wait for the app while it holds the terminal.
    void gatherCompletions();
    LineEditor::Completion complete(const std::string& lineBeforeCursor) const;

    std::shared_ptr<uikit::UIApplication> application_;
    std::shared_ptr<uikit::UIApplicationDelegate> delegate_;
    std::string program_;
    std::unique_ptr<LiveActivityDisplay> display_;
    bool quit_ = false;
    std::vector<std::string> regionIdentifiers_;
    std::vector<std::string> buttonLabels_;
};

// Words of a command line: split at white space; a word may be quoted with "…" to hold spaces.
std::vector<std::string> splitCommand(const std::string& line);

}  // namespace device
