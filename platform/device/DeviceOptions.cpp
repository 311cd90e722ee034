#include "platform/device/DeviceOptions.h"

#include <charconv>
#include <cstdlib>

namespace device {
namespace {

const char* const kAuthorizations[] = {"notDetermined", "restricted", "denied", "always", "whenInUse"};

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
           "Commands, one per line (# starts a comment):\n"
           "  open URL | continue URL | foreground | background | auth STATUS\n"
           "  fix LAT LON [ACCURACY] | nofix | enter ID | exit ID | monitor-fail ID TEXT | expire\n"
           "  wait SECONDS | show [lock|expanded|compact|minimal] [--at MS] [--svg FILE]\n"
           "  tap TEXT | tap-island | activities | quit\n";
}

std::optional<DeviceOptions> DeviceOptions::parse(const std::vector<std::string>& arguments, std::string& error) {
    DeviceOptions options;
    options.deviceFolder = defaultDeviceFolder();
    error.clear();
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) {
                error = option + " needs a value";
                return std::nullopt;
            }
            return arguments[++i];
        };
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
            auto v = value();
            if (!v) return std::nullopt;
            if (option == "--device") options.deviceFolder = *v;
            if (option == "--bundle") options.bundle = *v;
            if (option == "--ios") options.systemVersion = *v;
            if (option == "--open-url") options.openURL = *v;
            if (option == "--continue-url") options.continueURL = *v;
            if (option == "--script") options.script = *v;
            if (option == "--log") options.logFile = *v;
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
