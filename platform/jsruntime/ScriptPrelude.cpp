/*
 * Supplies the JavaScript source that gives a bundle its global functions and joins them to the
 * native side. Script calls land in closures that keep their state in the script: callbacks by
 * number for timers and immediates, listeners by name for events and links, and providers by name
 * for applications. Only ids, delays, names and text need to go out through `native`; the native
 * side comes back through functions the script adds to that same object, which look the callback
 * up again. The function must run before the bundle, since the bundle uses these globals, and
 * after NativeModules is in place, since it reads that object once.
 */
#include "platform/jsruntime/ScriptPrelude.h"

namespace jsruntime {

// Returns a string literal, which lives as long as the program, so the caller must not free it.
// Evaluating the text installs nothing: it yields a function, and the globals appear when that
// function is called with both objects. Each call makes its own maps and its own id counter, so
// two contexts share no timers or listeners. findModule keeps the NativeModules object found
// during that call, so a bundle that later assigns another to the global does not change the
// lookup. Listener and microtask errors are caught inside and reported, while fireTimer and
// runApplication let theirs through to whoever called them.
const char* scriptPrelude() {
    // The raw string hands quotes and backslashes to the engine as written; the script must not
    // contain its closing sequence. As a trace, a first call setTimeout(f, -5, 'a') takes id 1,
    // turns the delay into 0 (as it would NaN), stores f with ['a'] and asks native for timer 1;
    // fireTimer(1) then deletes the entry before calling f('a'). An interval is scheduled again
    // before its callback runs, so a throw does not end it. Clearing only deletes the entry: a
    // firing already asked for finds nothing and returns. Timers and immediates draw on one
    // counter, so one clear function serves both.
    return R"JS((function (global, native) {
  'use strict';

  function format(args) {
    var parts = [];
    for (var i = 0; i < args.length; i++) {
      var a = args[i];
      if (typeof a === 'string') parts.push(a);
      else if (a instanceof Error) parts.push(String(a));
      else if (typeof a === 'object' && a !== null) {
        var text;
        try { text = JSON.stringify(a); } catch (e) { text = undefined; }
        parts.push(text === undefined ? String(a) : text);
      } else parts.push(String(a));
    }
    return parts.join(' ');
  }
  function writer(level) { return function () { native.log(level, format(arguments)); }; }
  global.console = { log: writer('log'), info: writer('log'), debug: writer('log'),
                     warn: writer('warn'), error: writer('error') };

  // Listeners by name; each subscription is an entry of its own, so the same function may
  // subscribe twice and be removed once.
  function subscribe(map, name, fn) {
    var list = map.get(name);
    if (!list) map.set(name, list = []);
    var entry = { fn: fn };
    list.push(entry);
    return entry;
  }
  function unsubscribe(map, name, entry) {
    var list = map.get(name);
    var i = list ? list.indexOf(entry) : -1;
    if (i < 0) return false;
    list.splice(i, 1);
    return true;
  }
  // Over a copy, so that a listener that subscribes or unsubscribes changes only later events;
  // a lone listener, the usual case, needs none.
  function emit(map, name, body) {
    var list = map.get(name);
    if (!list) return;
    if (list.length === 1) return call(list[0], body);
    list.slice().forEach(function (entry) { call(entry, body); });
  }
  function call(entry, body) {
    try { entry.fn(body); } catch (err) { native.reportError(err); }
  }

  var timers = new Map();
  var nextTimer = 1;
  function schedule(fn, delay, args, repeats) {
    if (typeof fn !== 'function') throw new TypeError('The timer callback must be a function');
    var id = nextTimer++;
    delay = Number(delay);
    if (!(delay > 0)) delay = 0;
    timers.set(id, { fn: fn, args: args, delay: delay, repeats: repeats });
    native.scheduleTimer(id, delay, repeats);
    return id;
  }
  global.setTimeout = function (fn, delay) {
    return schedule(fn, delay, Array.prototype.slice.call(arguments, 2), false);
  };
  global.setInterval = function (fn, delay) {
    return schedule(fn, delay, Array.prototype.slice.call(arguments, 2), true);
  };
  global.clearTimeout = global.clearInterval = function (id) { timers.delete(id); };
  // An immediate runs once the task that queued it, and the promise work that task left, are
  // done, ahead of every other task; the native side keeps that queue (scheduleImmediate).
  global.setImmediate = function (fn) {
    if (typeof fn !== 'function') throw new TypeError('The immediate callback must be a function');
    var id = nextTimer++;
    timers.set(id, { fn: fn, args: Array.prototype.slice.call(arguments, 1), repeats: false });
    native.scheduleImmediate(id);
    return id;
  };
  global.clearImmediate = global.clearTimeout;
  // A reaction of a promise that is already settled is exactly a microtask, in order with the
  // script's own promise work. Its errors are reported like those of a task, not left to the
  // promise as an unhandled rejection. The engine's own Promise is kept, whatever the script later
  // puts in its place; the promise is made with the first microtask, not before the app starts.
  var NativePromise = Promise, resolvePromise = Promise.resolve, settled;
  global.queueMicrotask = function (fn) {
    if (typeof fn !== 'function') throw new TypeError('The microtask callback must be a function');
    if (!settled) settled = resolvePromise.call(NativePromise);
    settled.then(function () {
      try { fn(); } catch (err) { native.reportError(err); }
    });
  };
  global.performance = { now: function () { return native.now(); } };

  native.fireTimer = function (id) {
    var t = timers.get(id);
    if (!t) return;
    if (t.repeats) native.scheduleTimer(id, t.delay, true);
    else timers.delete(id);
    t.fn.apply(undefined, t.args);
  };

  var events = new Map();
  function NativeEventEmitter(module) { this._module = module; }
  NativeEventEmitter.prototype.addListener = function (name, fn) {
    var module = this._module;
    var entry = subscribe(events, name, fn);
    if (module && typeof module.addListener === 'function') module.addListener(name);
    return {
      remove: function () {
        if (unsubscribe(events, name, entry) && module && typeof module.removeListeners === 'function')
          module.removeListeners(1);
      }
    };
  };
  global.NativeEventEmitter = NativeEventEmitter;
  native.emitEvent = function (name, body) { emit(events, name, body); };

  var links = new Map();
  global.Linking = {
    addEventListener: function (type, fn) {
      var entry = subscribe(links, type, fn);
      return { remove: function () { unsubscribe(links, type, entry); } };
    },
    getInitialURL: function () { return Promise.resolve(native.initialURL); }
  };
  native.emitURL = function (url) { emit(links, 'url', { url: url }); };

  // Typed modules are the same objects as NativeModules gives, asked for by name. Only a module
  // the runtime has counts: names that the object inherits (toString, __proto__) do not.
  var nativeModules = global.NativeModules;
  var hasOwn = Object.prototype.hasOwnProperty;
  function findModule(name) {
    name = String(name);
    return hasOwn.call(nativeModules, name) ? nativeModules[name] : null;
  }
  global.TurboModuleRegistry = {
    get: findModule,
    getEnforcing: function (name) {
      var module = findModule(name);
      if (module === null)
        throw new Error("TurboModuleRegistry.getEnforcing('" + String(name) + "'): no native module of that name is registered");
      return module;
    }
  };

  var components = {};
  global.AppRegistry = {
    registerComponent: function (name, provider) { components[name] = provider; return name; }
  };
  native.runApplication = function (name, props) {
    var provider = components[name];
    if (typeof provider !== 'function') throw new Error('Application "' + name + '" has not been registered');
    var component = provider();
    if (typeof component === 'function') component(props);
  };

  native.makeRejection = function (code, message, nativeError) {
    var e = new Error(message);
    e.code = code;
    if (nativeError) {
      e.domain = nativeError.domain;
      e.nativeCode = nativeError.code;
      e.userInfo = nativeError.userInfo;
    }
    return e;
  };
}))JS";
}

}  // namespace jsruntime
