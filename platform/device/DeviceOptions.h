#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace device {

// The simulated device's command line (the app's own): where its state lives, what the device
// is like, and how the app is launched. See `usage()`.
struct DeviceOptions {
    std::string deviceFolder;                 // --device; default $XDG_STATE_HOME/corvela/device
    std::optional<std::string> bundle;        // --bundle; default: Corvela.app next to the binary
    std::string systemVersion = "17.0";       // --ios
    std::optional<std::string> authorization; // --auth
    bool regionMonitoring = true;             // --no-region-monitoring turns it off
    std::size_t regionLimit = 20;             // --region-limit
    bool liveActivities = true;               // --no-live-activities turns them off
    std::optional<std::string> openURL;       // --open-url
    std::optional<std::string> continueURL;   // --continue-url
    bool background = false;                  // --background
    std::optional<std::string> script;        // --script; default standard input
    std::optional<std::string> logFile;       // --log

    // Parses argv (argv[0] is the program). On a bad option returns none and sets `error` to a
    // one-line message; "--help" returns none with an empty error.
    static std::optional<DeviceOptions> parse(const std::vector<std::string>& arguments, std::string& error);
    static std::string usage(const std::string& program);
};

// A device command as `help` and `--help` describe it.
struct DeviceCommand {
    const char* name;
    const char* usage;    // the name with its arguments
    const char* summary;  // what the device does
};
// Every device command, in the order help lists them.
const std::vector<DeviceCommand>& deviceCommands();
// The command named `name`; none when there is no such command.
const DeviceCommand* deviceCommand(const std::string& name);
// The one line (without its end) that help prints for `command`.
std::string helpLine(const DeviceCommand& command);

}  // namespace device
