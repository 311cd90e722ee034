#pragma once

#include "platform/jsruntime/TurboModule.h"

namespace corvela {

// Generated host object through which the script calls NativeWidget. Its constructor fills the
// method map with the 23 methods, in the order of NativeWidgetSpec, each with its script name,
// argument count (resolve and reject not counted; setTimeout's callback counted) and kind, and
// registers one argument conversion: argument 0 of "addGeofence" with the converter
// "JS_NativeWidget_GeofenceParams:". Each host function hands the base's call its row's kind,
// name and selector; the selector reads the converted arguments as the method's native types.
class NativeWidgetSpecJSI : public jsruntime::TurboModule {
public:
    explicit NativeWidgetSpecJSI(const InitParams& params);
    ~NativeWidgetSpecJSI() override;
};

}  // namespace corvela
