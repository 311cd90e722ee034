/*
 * Loads an extension library, lets its entry point fill a context, and answers questions by asking
 * the bundle in that context for its widgets anew on each call. A record goes in as JSON text and
 * comes back as a scene of views.
 */
#include "platform/widgetkit/ExtensionHost.h"

#include <dlfcn.h>

#include "platform/activitykit/SystemVersion.h"
#include "platform/widgetkit/SystemAvailability.h"

namespace widgetkit {

ExtensionHost::ExtensionHost(const std::filesystem::path& library)
    : context_(std::make_unique<ExtensionContext>()), renderer_(library.parent_path() / "Assets") {
    // Set before the entry point runs, so the extension can already ask for the version while it
    // starts.
    setSystemVersionCheck(&activitykit::SystemVersion::isAtLeast);
    // Local: each extension keeps its own copies of what it linked statically.
    handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW binds every function at load, so a missing one fails here and not at its first
    // call.
    if (!handle_) {
        const char* why = dlerror();
        throw ExtensionLoadError("cannot load extension " + library.string() + ": " + (why ? why : "unknown error"));
    }
    const auto entry = reinterpret_cast<ExtensionEntryPoint>(dlsym(handle_, kExtensionEntryPoint));
    const int status = entry ? entry(context_.get()) : -1;
    if (status != 0) {
        // A constructor that throws gets no destructor call, so the cleanup is done here, in the
        // same order: context first, then the library.
        context_.reset();
        dlclose(handle_);
        throw ExtensionLoadError(entry ? "extension " + library.string() + " failed to start (" + std::to_string(status) + ")"
                                       : "extension " + library.string() + " has no entry point " + kExtensionEntryPoint);
    }
}

ExtensionHost::~ExtensionHost() {
    // The context holds the extension's builders: they go before its code does.
    context_.reset();
    dlclose(handle_);
}

std::vector<std::string> ExtensionHost::widgetKinds() const {
    std::vector<std::string> kinds;
    for (const Widget& widget : context_->bundleBody().widgets) kinds.push_back(widget.kind);
    return kinds;
}

std::optional<ActivityScene> ExtensionHost::scene(const activitykit::ActivityStore::Record& record) const {
    for (const Widget& widget : context_->bundleBody().widgets) {
        const WidgetConfiguration configuration = widget.body();
        // The first widget whose type name matches wins; later ones are not asked.
        if (configuration.attributesType != record.type) continue;
        const std::string attributes = record.attributes.dump();
        const std::string state = record.contentState.dump();
        return ActivityScene{configuration.content(record.id, attributes, state),
                             configuration.dynamicIsland(record.id, attributes, state)};
    }
    return std::nullopt;
}

}  // namespace widgetkit
