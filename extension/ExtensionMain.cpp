#include "extension/LiveTimerWidgetBundle.h"

// The plug-in's only way in: the system finds this C name with dlsym and hands over its context.
extern "C" __attribute__((visibility("default"))) int WidgetExtensionMain(widgetkit::ExtensionContext* context) {
    return context ? glancepane::main(*context) : 1;
}
