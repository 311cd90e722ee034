#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "platform/foundation/JSONCoding.h"
#include "platform/widgetkit/DynamicIsland.h"
#include "platform/widgetkit/View.h"

namespace widgetkit {

// What the system hands every presentation builder: the activity's attributes and its current
// content state, decoded by the extension with its own copy of the attributes type.
template <typename Attributes>
struct ActivityViewContext {
    typename Attributes::ContentState state;
    Attributes attributes;
    std::string activityID;
};

// The activity's attributes or content state did not decode as the extension's attributes type
// (or was not JSON at all). Thrown by WidgetConfiguration's builders; the type lives in this
// shared library so the host can catch what the extension throws.
class ActivityDecodingError : public std::runtime_error {
public:
    explicit ActivityDecodingError(const std::string& message);
    ~ActivityDecodingError() override;
};

// A Live Activity configuration with its attributes type erased, as the host sees it: the builders
// take the keyed encodings as JSON text. Builders made by an extension run its code, so a value
// must not outlive the loaded extension.
struct WidgetConfiguration {
    std::string attributesType;  // the unqualified name the device files activities under
    std::function<View(const std::string& activityID, const std::string& attributes, const std::string& state)>
        content;
    std::function<DynamicIsland(const std::string& activityID, const std::string& attributes,
                                const std::string& state)>
        dynamicIsland;
};

// The Live Activity configuration for an attributes type: a content builder (the Lock Screen,
// and the banner on devices without a Dynamic Island) and a Dynamic Island builder. Decoding
// happens in the extension's own code, the template being instantiated there.
template <typename Attributes>
class ActivityConfiguration {
public:
    using Context = ActivityViewContext<Attributes>;

    ActivityConfiguration(std::function<View(const Context&)> content,
                          std::function<DynamicIsland(const Context&)> dynamicIsland)
        : content_(std::move(content)), dynamicIsland_(std::move(dynamicIsland)) {}

    operator WidgetConfiguration() const {
        auto content = content_;
        auto island = dynamicIsland_;
        return {foundation::unqualifiedTypeName(typeid(Attributes)),
                [content](const std::string& id, const std::string& a, const std::string& s) {
                    return content(decodeContext(id, a, s));
                },
                [island](const std::string& id, const std::string& a, const std::string& s) {
                    return island(decodeContext(id, a, s));
                }};
    }

private:
    static Context decodeContext(const std::string& id, const std::string& attributes, const std::string& state) {
        try {
            return {foundation::JSONDecoder::decode<typename Attributes::ContentState>(foundation::JSON::parse(state)),
                    foundation::JSONDecoder::decode<Attributes>(foundation::JSON::parse(attributes)), id};
        } catch (const std::exception& e) {
            throw ActivityDecodingError(e.what());
        }
    }

    std::function<View(const Context&)> content_;
    std::function<DynamicIsland(const Context&)> dynamicIsland_;
};

}  // namespace widgetkit
