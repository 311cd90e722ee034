#pragma once

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/jsruntime/RCTManagedPointer.h"

namespace corvela {

// The converter that the runtime calls, under the selector name "JS_NativeWidget_GeofenceParams:",
// for argument 0 of addGeofence when the script passed a plain object. Registered with the
// runtime's conversion class when the program loads.
inline constexpr const char* kGeofenceParamsConverter = "JS_NativeWidget_GeofenceParams:";
std::shared_ptr<jsruntime::RCTManagedPointer> JS_NativeWidget_GeofenceParams(const foundation::Value& object);

}  // namespace corvela

namespace JS::NativeWidget {

// The geofence definition that the script passes to addGeofence, as the runtime converted the
// script's object: a record of text keys to values. Adds no field, check or conversion of its
// own; the definition's keys are read from the wrapped object. Made only by the converter above,
// for one call, and released once that call has returned.
class GeofenceParams {
public:
    const foundation::Value& object() const { return object_; }

private:
    friend std::shared_ptr<jsruntime::RCTManagedPointer> corvela::JS_NativeWidget_GeofenceParams(
        const foundation::Value& object);
    explicit GeofenceParams(foundation::Value object) : object_(std::move(object)) {}

    foundation::Value object_;
};

}  // namespace JS::NativeWidget
