/*
 * Wraps the script's object in a GeofenceParams and registers that conversion while the program
 * loads.
 */
#include "app/bridge/GeofenceParams.h"

#include "platform/jsruntime/RCTConvert.h"

namespace corvela {

std::shared_ptr<jsruntime::RCTManagedPointer> JS_NativeWidget_GeofenceParams(const foundation::Value& object) {
    // Plain new: the private constructor befriends this function, which does not extend to
    // make_shared.
    std::shared_ptr<JS::NativeWidget::GeofenceParams> record(new JS::NativeWidget::GeofenceParams(object));
    return std::make_shared<jsruntime::RCTManagedPointer>(std::move(record));
}

namespace {
const jsruntime::ConverterRegistrar registerGeofenceParams(kGeofenceParamsConverter, JS_NativeWidget_GeofenceParams);
}  // namespace

}  // namespace corvela
