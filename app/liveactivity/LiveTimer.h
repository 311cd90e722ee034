#pragma once

namespace corvela {

// Starts, updates and ends the work-timer Live Activity for the JavaScript application. Keeps
// nothing: the device's list of running LiveTimerWidgetAttributes activities is the only state
// it acts on. Below iOS 16.1 there are no Live Activities; the version is checked on every call.
//
// Threads: call from one thread at a time (the native module's queue): reading the list and
// requesting form one step only then. Updates and ends run later in tasks on the global pool,
// one activity after another; tasks of different calls may overlap. Neither operation reports
// an outcome or throws; diagnostics are whole lines on standard output.
class LiveTimer {
public:
    // Requests an activity with these values when none runs, else updates every running one
    // later; values pass unchanged (ms since 1970, ms since 1970, ms).
    virtual void updateWidget(double timerStart, double breakStart, double breakLength);
    // Ends every running activity later, each dismissed at once.
    virtual void stopWidget();

    // Declared after the two operations so that they keep the first two slots.
    virtual ~LiveTimer() = default;
};

}  // namespace corvela
