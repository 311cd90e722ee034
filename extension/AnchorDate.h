#pragma once

#include "platform/widgetkit/View.h"

namespace glancepane {

// The instant a timer text counts from, for a time in ms since 1970: the whole seconds nearest
// to it (a half rounds away from zero), less one, so the timer shows one second more than has
// passed since the rounded start. Nothing is validated or clamped; a NaN gives a NaN instant.
widgetkit::Date anchorDate(double milliseconds);

}  // namespace glancepane
