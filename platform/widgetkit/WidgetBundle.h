#pragma once

#include <concepts>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/widgetkit/ActivityConfiguration.h"

namespace widgetkit {

// One widget of a bundle: its type's name and its body, evaluated each time the system asks.
struct Widget {
    std::string kind;
    std::function<WidgetConfiguration()> body;

    template <typename W>
        requires requires(const W& w) {
            { w.body() } -> std::convertible_to<WidgetConfiguration>;
        }
    static Widget of(W widget) {
        return {foundation::unqualifiedTypeName(typeid(W)), [widget] { return WidgetConfiguration(widget.body()); }};
    }
};

// What a bundle's body offers.
struct WidgetBundleContent {
    std::vector<Widget> widgets;
};

// A widget entry that exists only on some systems (wrapped after an availability check).
struct LimitedAvailabilityWidget {
    WidgetBundleContent content;
};

// The widget-bundle builder's steps.
struct WidgetBundleBuilder {
    static WidgetBundleContent buildBlock() { return {}; }
    static WidgetBundleContent buildBlock(WidgetBundleContent content) { return content; }
    template <typename W>
        requires requires(const W& w) {
            { w.body() } -> std::convertible_to<WidgetConfiguration>;
        }
    static WidgetBundleContent buildBlock(W widget) {
        return {{Widget::of(std::move(widget))}};
    }
    static LimitedAvailabilityWidget buildLimitedAvailability(WidgetBundleContent content) {
        return {std::move(content)};
    }
    // A present entry is returned as it is; an absent one gives the empty block.
    static WidgetBundleContent buildOptional(std::optional<LimitedAvailabilityWidget> entry) {
        return entry ? std::move(entry->content) : buildBlock();
    }
};

// What the host hands an extension's entry point: the extension registers its bundle here. The
// host owns it and drops it (and with it every builder the extension made) before unloading the
// extension. Safe from any thread.
class ExtensionContext {
public:
    void setBundle(std::function<WidgetBundleContent()> body);
    // The bundle's body, evaluated now; empty when the extension registered none.
    WidgetBundleContent bundleBody() const;

private:
    mutable std::mutex mutex_;
    std::function<WidgetBundleContent()> body_;
};

// The widget bundle's main(): registers bundle type B with the host. Returns at once, the host
// doing the running.
template <typename B>
void WidgetBundleMain(ExtensionContext& context) {
    context.setBundle([] { return WidgetBundleContent(B{}.body()); });
}

// The C entry point every extension exports, and its type. A C name, so the host finds it with
// dlsym; the context is this library's C++ type, which host and extension share.
inline constexpr const char* kExtensionEntryPoint = "WidgetExtensionMain";
using ExtensionEntryPoint = int (*)(ExtensionContext* context);

}  // namespace widgetkit
