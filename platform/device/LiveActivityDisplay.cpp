/*
 * Draws the running Live Activity and finds the links behind its buttons by running the app's
 * widget extension. Each public operation that needs the activity first rebuilds the scene from
 * the activity store, so drawings and taps reflect its present state. The extension itself is
 * loaded on first need and then kept. The presentation chosen by `show` is remembered between
 * calls and decides which buttons can be found.
 */
#include "platform/device/LiveActivityDisplay.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/activitykit/ActivityStore.h"
#include "platform/foundation/Bundle.h"
#include "platform/widgetkit/ExtensionHost.h"

namespace device {
namespace {

constexpr const char* kAttributesType = "LiveTimerWidgetAttributes";
// Relative to an app bundle folder; both places that are searched use it.
constexpr const char* kExtension = "PlugIns/Glancepane.appex/libGlancepane.so";

// The app's widget extension: in the main bundle's PlugIns, else in the app bundle built next
// to the device's binary (a --bundle folder may hold only the script).
std::filesystem::path extensionLibrary() {
    const auto inBundle = std::filesystem::path(foundation::Bundle::mainBundle()->bundlePath()) / kExtension;
    if (std::filesystem::exists(inBundle)) return inBundle;
    std::error_code ec;
    // Yields an empty path on failure instead of throwing, and the result is then relative to the
    // working directory. Other exceptions from this function are caught in build, which calls it
    // inside its try block.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return exe.parent_path() / "Corvela.app" / kExtension;
}

// Wall-clock time in milliseconds, the same scale as the `atMs` that a caller may pass to show.
double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

struct LiveActivityDisplay::State {
    // Declared before the scene-derived view so that the view, which runs the extension's code,
    // goes first.
    std::unique_ptr<widgetkit::ExtensionHost> host;
    // Filled only after a successful build; the other methods read it without a check, so they
    // must return when build fails.
    std::optional<widgetkit::ActivityScene> scene;
    // What the last `show` chose: the system shows one presentation at a time, and a tap lands
    // on that one.
    widgetkit::Presentation chosen = widgetkit::Presentation::lockScreen;
    // Used in messages only; it has to change together with `chosen`.
    std::string chosenName = "lock";

    // Drops the scene while the extension is still loaded, whatever the order of the fields.
    ~State() { scene.reset(); }

    // The scene of the first running activity, built afresh from its current state.
    bool build(std::string& error) {
        // The old scene goes first, so a failure further down cannot leave an outdated one behind.
        scene.reset();
        // A failed load leaves `host` null, so the next call tries again.
        if (!host) {
            try {
                host = std::make_unique<widgetkit::ExtensionHost>(extensionLibrary());
            } catch (const std::exception& e) {
                error = std::string("the widget extension cannot be loaded: ") + e.what();
                return false;
            }
        }
        const auto records = activitykit::ActivityStore::shared().records(kAttributesType);
        if (records.empty()) {
            error = "no running Live Activity";
            return false;
        }
        try {
            scene = host->scene(records.front());
        } catch (const std::exception& e) {
            error = std::string("the Live Activity cannot be drawn: ") + e.what();
            return false;
        }
        if (!scene) {
            error = "this system shows no Live Activities (they need iOS 16.1)";
            return false;
        }
        return true;
    }
};

// State is defined only in this file, so it has to be created and deleted here.
LiveActivityDisplay::LiveActivityDisplay() : state_(new State) {}
LiveActivityDisplay::~LiveActivityDisplay() { delete state_; }

std::optional<std::string> LiveActivityDisplay::show(const std::string& presentationName, std::optional<double> atMs,
                                                     const std::optional<std::string>& svgFile, std::string& error) {
    const auto presentation = widgetkit::presentationNamed(presentationName);
    if (!presentation) {
        error = "unknown presentation '" + presentationName + "'";
        return std::nullopt;
    }
    // Stored before the build, so the choice stands even when nothing can be drawn: after a failed
    // `show compact`, a later tap still refers to compact. An unknown name leaves the earlier
    // choice alone.
    state_->chosen = *presentation;
    state_->chosenName = presentationName;
    if (!state_->build(error)) return std::nullopt;
    // Tests whether a reading was given, not its value, so 0 is a valid clock reading.
    const double clock = atMs ? *atMs : nowMs();
    const auto& renderer = state_->host->renderer();
    widgetkit::View view = widgetkit::Renderer::presentationView(*state_->scene, *presentation);
    if (svgFile) {
        std::ofstream out(*svgFile);
        out << renderer.svg(view, *presentation, clock);
        if (!out) {
            error = "cannot write '" + *svgFile + "'";
            return std::nullopt;
        }
    }
    return renderer.text(view, clock);
}

std::optional<std::string> LiveActivityDisplay::tap(const std::string& label, std::string& error) {
    if (!state_->build(error)) return std::nullopt;
    const auto chosen = state_->chosen;
    // Checked after the build, so a missing activity is reported before the lack of buttons.
    if (chosen == widgetkit::Presentation::compact || chosen == widgetkit::Presentation::minimal) {
        error = "the " + state_->chosenName + " presentation has no buttons (show lock or show expanded first)";
        return std::nullopt;
    }
    if (auto link = widgetkit::Renderer::tap(widgetkit::Renderer::presentationView(*state_->scene, chosen), label))
        return link;
    error = "no button '" + label + "' on the " + state_->chosenName + " presentation";
    return std::nullopt;
}

// Failure gives an empty list and the reason is dropped.
std::vector<std::string> LiveActivityDisplay::buttonLabels() {
    std::string error;
    if (!state_->build(error)) return {};
    return widgetkit::Renderer::linkLabels(widgetkit::Renderer::presentationView(*state_->scene, state_->chosen));
}

// Reads the scene directly and ignores the chosen presentation, so it needs no earlier `show`.
std::optional<std::string> LiveActivityDisplay::tapIsland(std::string& error) {
    if (!state_->build(error)) return std::nullopt;
    auto link = widgetkit::Renderer::tapIsland(*state_->scene);
    if (!link) error = "the Dynamic Island has no widget URL";
    return link;
}

}  // namespace device
