#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/activitykit/ActivityStore.h"
#include "platform/widgetkit/Renderer.h"
#include "platform/widgetkit/WidgetBundle.h"

namespace widgetkit {

// The extension could not be loaded: the library did not open, lacks the entry point, or its
// entry point reported a failure.
class ExtensionLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The simulated system's side of a widget extension: loads the plug-in with dlopen, runs its C
// entry point with a context of ours, and asks its bundle for widgets each time it draws. An
// activity reaches the extension as its attributes and content state in their keyed encoding
// (JSON text), which the extension decodes with its own copy of the attributes type; nothing but
// that text and the view values of this library crosses the boundary.
//
// The extension's bundle is the folder that holds the library; its artwork is in "Assets/".
// Installs the device's OS version check (activitykit::SystemVersion) for extensions to ask.
//
// Ownership: scenes, views and islands that the extension built run its code; drop them before
// the host, which unloads the library when destroyed. Threads: safe to use from several threads
// once constructed; the extension's builders share nothing.
class ExtensionHost {
public:
    // Throws ExtensionLoadError.
    explicit ExtensionHost(const std::filesystem::path& library);
    ~ExtensionHost();
    ExtensionHost(const ExtensionHost&) = delete;
    ExtensionHost& operator=(const ExtensionHost&) = delete;

    // The kinds (type names) of the widgets the bundle offers now; empty below iOS 16.1.
    std::vector<std::string> widgetKinds() const;

    // What the extension builds for a running activity: the first widget of the bundle whose
    // configuration is for the record's attributes type. None when the bundle offers none (as
    // below iOS 16.1). Throws ActivityDecodingError when the record does not decode.
    std::optional<ActivityScene> scene(const activitykit::ActivityStore::Record& record) const;

    const Renderer& renderer() const { return renderer_; }

private:
    void* handle_ = nullptr;
    std::unique_ptr<ExtensionContext> context_;
    Renderer renderer_;
};

}  // namespace widgetkit
