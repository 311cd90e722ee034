// What the engine alone costs for the work the bridge does, through the same C API:
//   engine_floor void N     a script calling a native no-op function N times
//   engine_floor promise N  a script awaiting, N times, a native function that returns a promise
//                           it has already resolved
//   engine_floor events N   native code building a region event object through the C API and
//                           calling a script listener with it, N times
//   engine_floor line       a bare engine evaluating one line (run as a whole process; the line
//                           prints the wall clock in milliseconds since 1970)
// The engine runs with the app's settings (jsruntime::configureEngine).
// Prints one line "floor KEY VALUE" per figure (microseconds per item, events per second).
#include <JavaScriptCore/JavaScript.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/jsruntime/EngineOptions.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

JSStringRef str(const char* text) { return JSStringCreateWithUTF8CString(text); }

void setFunction(JSContextRef ctx, const char* name, JSObjectCallAsFunctionCallback callback) {
    JSStringRef n = str(name);
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), n, JSObjectMakeFunctionWithCallback(ctx, n, callback),
                        kJSPropertyAttributeNone, nullptr);
    JSStringRelease(n);
}

JSValueRef evaluate(JSContextRef ctx, const std::string& source) {
    JSStringRef s = str(source.c_str());
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(ctx, s, nullptr, nullptr, 1, &exception);
    JSStringRelease(s);
    if (exception) {
        JSStringRef text = JSValueToStringCopy(ctx, exception, nullptr);
        char buffer[1024];
        JSStringGetUTF8CString(text, buffer, sizeof buffer);
        std::fprintf(stderr, "engine_floor: %s\n", buffer);
        std::exit(1);
    }
    return result;
}

JSValueRef noop(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
    return JSValueMakeUndefined(ctx);
}

JSValueRef resolvedPromise(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef* exception) {
    JSObjectRef resolve = nullptr, reject = nullptr;
    JSObjectRef promise = JSObjectMakeDeferredPromise(ctx, &resolve, &reject, exception);
    JSValueRef value = JSObjectMakeArray(ctx, 0, nullptr, nullptr);  // an empty table's identifiers
    JSObjectCallAsFunction(ctx, resolve, nullptr, 1, &value, exception);
    return promise;
}

JSValueRef print(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
    if (argc > 0) {
        JSStringRef text = JSValueToStringCopy(ctx, argv[0], nullptr);
        char buffer[256];
        JSStringGetUTF8CString(text, buffer, sizeof buffer);
        JSStringRelease(text);
        std::printf("%s\n", buffer);
        std::fflush(stdout);
    }
    return JSValueMakeUndefined(ctx);
}

double number(JSContextRef ctx, const std::string& source) { return JSValueToNumber(ctx, evaluate(ctx, source), nullptr); }

void setNumber(JSContextRef ctx, JSObjectRef object, JSStringRef key, double value) {
    JSObjectSetProperty(ctx, object, key, JSValueMakeNumber(ctx, value), kJSPropertyAttributeNone, nullptr);
}

// The event the geofence manager sends, built key by key as a bridge would, with the listener
// of the bench bundle: it checks the order and notes each event's latency.
double eventsPerSecond(JSGlobalContextRef ctx, long n) {
    evaluate(ctx, R"(
        var count = 0, bad = 0, lastLatency = 0;
        function listener(e) {
          const expected = 'r' + String(count).padStart(6, '0');
          if (e.identifier !== expected || e.action !== 'ENTER' || e.location.latitude !== 48.5) bad++;
          lastLatency = Date.now() - e.timestamp;
          count++;
        }
        listener)");
    JSObjectRef listener = JSValueToObject(ctx, evaluate(ctx, "listener"), nullptr);
    JSStringRef kIdentifier = str("identifier"), kAction = str("action"), kLocation = str("location"),
                kTimestamp = str("timestamp"), kTask = str("backgroundTaskId"), kLatitude = str("latitude"),
                kLongitude = str("longitude"), kAltitude = str("altitude"), kAccuracy = str("accuracy"),
                kBearing = str("bearing"), kSpeed = str("speed"), kAge = str("age");
    const auto start = Clock::now();
    for (long i = 0; i < n; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "r%06ld", i);
        JSObjectRef location = JSObjectMake(ctx, nullptr, nullptr);
        setNumber(ctx, location, kLatitude, 48.5);
        setNumber(ctx, location, kLongitude, 11.5);
        setNumber(ctx, location, kAltitude, 0);
        setNumber(ctx, location, kAccuracy, 5);
        setNumber(ctx, location, kBearing, -1);
        setNumber(ctx, location, kSpeed, -1);
        setNumber(ctx, location, kAge, 0);
        JSObjectRef event = JSObjectMake(ctx, nullptr, nullptr);
        JSStringRef idText = str(id), actionText = str("ENTER");
        JSObjectSetProperty(ctx, event, kIdentifier, JSValueMakeString(ctx, idText), kJSPropertyAttributeNone, nullptr);
        JSObjectSetProperty(ctx, event, kAction, JSValueMakeString(ctx, actionText), kJSPropertyAttributeNone, nullptr);
        JSStringRelease(idText);
        JSStringRelease(actionText);
        JSObjectSetProperty(ctx, event, kLocation, location, kJSPropertyAttributeNone, nullptr);
        setNumber(ctx, event, kTimestamp,
                  static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count()));
        setNumber(ctx, event, kTask, static_cast<double>(i + 1));
        JSValueRef argument = event;
        JSObjectCallAsFunction(ctx, listener, nullptr, 1, &argument, nullptr);
    }
    const double seconds = secondsSince(start);
    for (JSStringRef s : {kIdentifier, kAction, kLocation, kTimestamp, kTask, kLatitude, kLongitude, kAltitude,
                          kAccuracy, kBearing, kSpeed, kAge})
        JSStringRelease(s);
    if (number(ctx, "count") != n || number(ctx, "bad") != 0) {
        std::fprintf(stderr, "engine_floor: the listener saw the events out of order\n");
        std::exit(1);
    }
    return n / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_floor void|promise|events N | line\n");
        return 64;
    }
    const std::string what = argv[1];
    jsruntime::configureEngine();
    JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    setFunction(ctx, "print", print);
    if (what == "line") {
        evaluate(ctx, "print('floor first-line ' + Date.now())");
        JSGlobalContextRelease(ctx);
        return 0;
    }
    const long n = argc > 2 ? std::atol(argv[2]) : 0;
    if (n <= 0) return 64;
    if (what == "void") {
        setFunction(ctx, "noop", noop);
        const auto start = Clock::now();
        evaluate(ctx, "for (let i = 0; i < " + std::to_string(n) + "; i++) noop();");
        std::printf("floor void-call-us %.4f\n", secondsSince(start) * 1e6 / n);
    } else if (what == "promise") {
        setFunction(ctx, "resolved", resolvedPromise);
        const auto start = Clock::now();
        // The engine runs the awaiting function's continuations before the evaluation returns.
        evaluate(ctx, "var done = 0; (async () => { for (let i = 0; i < " + std::to_string(n) +
                          "; i++) await resolved(); done = 1; })();");
        const double seconds = secondsSince(start);
        if (number(ctx, "done") != 1) {
            std::fprintf(stderr, "engine_floor: the promises did not settle within the evaluation\n");
            return 1;
        }
        std::printf("floor promise-us %.4f\n", seconds * 1e6 / n);
    } else if (what == "events") {
        std::printf("floor events-per-s %.0f\n", eventsPerSecond(ctx, n));
    } else {
        std::fprintf(stderr, "engine_floor: unknown figure '%s'\n", what.c_str());
        return 64;
    }
    JSGlobalContextRelease(ctx);
    return 0;
}
