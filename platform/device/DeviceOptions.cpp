/*
 * Turns the program's arguments into a DeviceOptions value and holds the one table of device
 * commands. Parsing is a single pass from left to right that stops at the first bad option or at a
 * request for help. The command table feeds the usage text, the lookup by name and the help lines,
 * so a row added there appears in all of them. The table only describes commands; nothing here
 * carries one out.
 */
#include "platform/device/DeviceOptions.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace device {
namespace {

// The same five words are written out by hand in the usage text, in the summary of `auth` and in
// the error message for `--auth`, so a change here has to be made there too.
const char* const kAuthorizations[] = {"notDetermined", "restricted", "denied", "always", "whenInUse"};

// Tries the state folder, then the home folder, then a folder relative to the working directory. A
// variable that is set but empty counts as unset; otherwise an empty HOME would give the
// root-level path "/.local/state/corvela/device".
std::string defaultDeviceFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::string(state) + "/corvela/device";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/corvela/device";
    return ".corvela-device";
}

}  // namespace

std::string DeviceOptions::usage(const std::string& program) {
    return "usage: " + program +
           " [options]\n"
           "Runs Corvela on the simulated device until `quit` or the end of its commands.\n"
           "\n"
           "  --device DIR            the device's state folder (default $XDG_STATE_HOME/corvela/device)\n"
           "  --bundle DIR            the app bundle folder (default Corvela.app next to the program)\n"
           "  --ios VERSION           the system version, e.g. 15.6, 16.1, 17.4.1 (default 17.0)\n"
           "  --auth STATUS           location authorisation before launch: notDetermined, restricted,\n"
           "                          denied, always, whenInUse (default: kept from the device folder)\n"
           "  --no-region-monitoring  the device cannot monitor circular regions\n"
           "  --region-limit N        regions the app may monitor at once (default 20)\n"
           "  --no-live-activities    the user turned Live Activities off\n"
           "  --open-url URL          launch with this URL\n"
           "  --continue-url URL      launch continuing the browsing of this web page\n"
           "  --background            launch into the background\n"
           "  --script FILE           read device commands from FILE (default standard input)\n"
           "  --log FILE              also append system-log lines to FILE\n"
           "  --help                  show this text\n"
           "\n"
           "Commands, one per line (# starts a comment):\n" +
           [] {
               // Built from the table on each call, through the same helpLine that single commands
               // use, so both layouts stay alike.
               std::string lines;
               for (const auto& command : deviceCommands()) lines += helpLine(command) + "\n";
               return lines;
           }();
}

// The table is built on the first call and then lives until the program ends, so references to it
// and pointers to its rows stay valid. Row order is the order of the help output.
const std::vector<DeviceCommand>& deviceCommands() {
    static const std::vector<DeviceCommand> commands = {
        {"open", "open URL", "opens URL in the app"},
        {"continue", "continue URL", "asks the app to continue browsing this web page"},
        {"foreground", "foreground", "moves the app to the foreground and makes it active"},
        {"background", "background", "moves the app to the background"},
        {"auth", "auth STATUS", "changes location authorisation (notDetermined, restricted, denied, always, whenInUse)"},
        {"fix", "fix LAT LON [ACCURACY]", "reports a location fix; regions whose boundary it crosses report it"},
        {"nofix", "nofix", "the location client loses its fix"},
        {"enter", "enter ID", "reports an entry into monitored region ID"},
        {"exit", "exit ID", "reports an exit from monitored region ID"},
        {"monitor-fail", "monitor-fail ID TEXT", "reports that monitoring region ID failed, described by TEXT"},
        {"expire", "expire", "every open background task runs out of time"},
        {"wait", "wait SECONDS", "lets that much time pass while the app runs"},
        {"show", "show [lock|expanded|compact|minimal] [--at MS] [--svg FILE]",
         "draws the running Live Activity, at clock reading MS if given"},
        {"tap", "tap TEXT", "taps the button labelled TEXT on the presentation shown last"},
        {"tap-island", "tap-island", "taps the Dynamic Island outside a button"},
        {"activities", "activities", "lists the running Live Activities with their content state"},
        {"services", "services", "lists what the app asked of the outside services, in order"},
        {"help", "help [COMMAND]", "lists the commands, or shows one"},
        {"quit", "quit", "ends the app"},
    };
    return commands;
}

// A linear search for the exact, case-sensitive name: "tap" does not find "tap-island". The result
// points into the static table, so the caller must not free it.
const DeviceCommand* deviceCommand(const std::string& name) {
    for (const auto& command : deviceCommands())
        if (name == command.name) return &command;
    return nullptr;
}

std::string helpLine(const DeviceCommand& command) {
    // The usage column fits all but `show`, whose summary then follows after two spaces.
    std::string line = std::string("  ") + command.usage;
    // Pads to column 26, but always leaves at least two spaces. "fix LAT LON [ACCURACY]" has 22
    // characters, so 2 + 22 + 2 just fills the 26; a longer usage pushes its own summary to the
    // right. The explicit template argument is needed because the two operands differ in type.
    line.resize(std::max<std::size_t>(line.size() + 2, 26), ' ');
    return line + command.summary;
}

// Options may come in any order, and a repeated one overrides the earlier value. Whatever is not
// given keeps its default from the struct.
std::optional<DeviceOptions> DeviceOptions::parse(const std::vector<std::string>& arguments, std::string& error) {
    DeviceOptions options;
    options.deviceFolder = defaultDeviceFolder();
    // Cleared first because an empty error together with no result is how the caller recognises a
    // request for help.
    error.clear();
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Takes the argument after the option and moves the loop index past it, so it must be
        // called just once per option. The next argument is taken as it stands, even when it
        // begins with dashes.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) {
                error = option + " needs a value";
                return std::nullopt;
            }
            return arguments[++i];
        };
        // Ends parsing at once: a bad option before this one is reported instead of the help,
        // while one after it is never looked at.
        if (option == "--help" || option == "-h") return std::nullopt;
        if (option == "--no-region-monitoring") {
            options.regionMonitoring = false;
        } else if (option == "--no-live-activities") {
            options.liveActivities = false;
        } else if (option == "--background") {
            options.background = true;
        } else if (option == "--device" || option == "--bundle" || option == "--ios" || option == "--auth" ||
                   option == "--region-limit" || option == "--open-url" || option == "--continue-url" ||
                   option == "--script" || option == "--log") {
            // Fetched once for the whole group of options that need a value; the tests below then
            // only pick where it goes. An option added to the group also needs its own test there,
            // or its value is dropped silently.
            auto v = value();
            if (!v) return std::nullopt;
            if (option == "--device") options.deviceFolder = *v;
            if (option == "--bundle") options.bundle = *v;
            if (option == "--ios") options.systemVersion = *v;
            if (option == "--open-url") options.openURL = *v;
            if (option == "--continue-url") options.continueURL = *v;
            if (option == "--script") options.script = *v;
            if (option == "--log") options.logFile = *v;
            // The word is checked here so that a misspelt status stops the launch. The field stays
            // empty when the option is absent, which differs from an explicit "notDetermined".
            if (option == "--auth") {
                bool known = false;
                for (const char* a : kAuthorizations) known |= *v == a;
                if (!known) {
                    error = "--auth: unknown status '" + *v +
                            "' (notDetermined, restricted, denied, always, whenInUse)";
                    return std::nullopt;
                }
                options.authorization = *v;
            }
            if (option == "--region-limit") {
                std::size_t n = 0;
                const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
                // Both tests are needed: "20x" converts to 20 without an error but stops before
                // the "x", while "", "-1" and a number too large for the type set the error code.
                // Zero is accepted.
                if (ec != std::errc() || end != v->data() + v->size()) {
                    error = "--region-limit: not a whole number: '" + *v + "'";
                    return std::nullopt;
                }
                options.regionLimit = n;
            }
        } else {
            error = "unknown option '" + option + "'";
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace device
