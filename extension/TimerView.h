#pragma once

#include "extension/Context.h"
#include "platform/widgetkit/View.h"

namespace glancepane {

// The running time of a shift: the work timer (since timerStart + breakLength, so taken breaks
// are left out) or the break timer (since breakStart), each beside its icon. Pure functions of
// the context's state; the texts advance by themselves between updates.

struct TimerIconView {
    widgetkit::View body() const;
};

struct BreakIconView {
    widgetkit::View body() const;
};

struct TimerTextView {
    Context context;
    double fontSize;
    widgetkit::View body() const;
};

struct BreakTextView {
    Context context;
    double fontSize;
    widgetkit::View body() const;
};

struct TimerView {
    Context context;
    double fontSize;
    widgetkit::View body() const;
};

struct BreakView {
    Context context;
    double fontSize;
    widgetkit::View body() const;
};

}  // namespace glancepane
