#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <typeinfo>

#include "platform/foundation/Coding.h"
#include "platform/foundation/TypeName.h"

namespace activitykit {

// What the device needs of an attributes type to keep its activities: a keyed encoding and
// decoding of the attributes and of their nested ContentState, and equality and hashing of the
// content state. Both are carried through the device's store in their keyed encoding, so that a
// reader that shares only the type's definition (the widget extension) can decode them.
template <typename A>
concept ActivityAttributes =
    std::copy_constructible<A> && std::copy_constructible<typename A::ContentState> &&
    std::equality_comparable<typename A::ContentState> &&
    requires(const A& attributes, const typename A::ContentState& state, foundation::Encoder& encoder,
             const foundation::Decoder& decoder) {
        attributes.encode(encoder);
        state.encode(encoder);
        { A::decode(decoder) } -> std::same_as<A>;
        { A::ContentState::decode(decoder) } -> std::same_as<typename A::ContentState>;
        { std::hash<typename A::ContentState>{}(state) } -> std::convertible_to<std::size_t>;
    };

// The name under which the device files activities of a type: the type's own name without its
// namespaces ("LiveTimerWidgetAttributes"), so that the app and the extension, each with its own
// copy of the definition, meet under the same name.
template <ActivityAttributes A>
std::string activityTypeName() {
    return foundation::unqualifiedTypeName(typeid(A));
}

}  // namespace activitykit
