#pragma once

namespace uikit {

// Keys of the launch-option record that the system hands the app at launch.
// The URL the app was launched to open (a URL object).
inline constexpr const char* UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
// A record holding the user activity that the launch continues, beside the activity's type.
inline constexpr const char* UIApplicationLaunchOptionsUserActivityDictionaryKey =
    "UIApplicationLaunchOptionsUserActivityDictionaryKey";
// Inside that record: the activity's type (text).
inline constexpr const char* UIApplicationLaunchOptionsUserActivityTypeKey =
    "UIApplicationLaunchOptionsUserActivityTypeKey";

}  // namespace uikit
