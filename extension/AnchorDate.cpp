/*
 * Turns millisecond times into timer anchors: 1500 ms rounds to 2 s, less one gives 1 s.
 */
#include "extension/AnchorDate.h"

#include <cmath>

namespace glancepane {

widgetkit::Date anchorDate(double milliseconds) {
    return widgetkit::Date::fromTimeIntervalSince1970(std::round(milliseconds / 1000) - 1);
}

}  // namespace glancepane
