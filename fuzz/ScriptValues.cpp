// Fuzz target: the fuzzer's bytes describe script values (nested objects and arrays, cycles,
// shared sub-objects, sparse arrays, proxies and getters that throw, deep chains, odd strings,
// functions with an own `apply`), which a script passes to every method of a test module, alone
// and in pairs. The runtime must neither crash nor hang, and every call must either throw a
// TypeError before anything runs or return what its kind returns (undefined or a promise) and
// reach the module once.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/jsruntime/ScriptHarness.h"
#include "tests/jsruntime/TestModule.h"

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
};

// Emits statements that fill v[0], v[1], … and returns the index of the value built.
class Builder {
public:
    explicit Builder(Bytes& bytes) : bytes_(bytes) {}

    int build(int depth) {
        const int i = next_++;
        const std::string me = "v[" + std::to_string(i) + "]";
        const std::uint8_t op = bytes_.byte();
        if (depth > 6 || bytes_.empty()) {
            emit(me + " = " + std::to_string(op) + ";");
            return i;
        }
        switch (op % 13) {
            case 0: emit(me + " = " + number() + ";"); break;
            case 1: emit(me + " = " + string() + ";"); break;
            case 2: {  // array: made first, so that its elements may point back at it
                emit(me + " = [];");
                path_.push_back(i);
                for (int n = bytes_.byte() % 5; n > 0; --n) {
                    const int c = build(depth + 1);
                    emit(me + ".push(v[" + std::to_string(c) + "]);");
                }
                path_.pop_back();
                break;
            }
            case 3: {  // object
                emit(me + " = {};");
                path_.push_back(i);
                for (int n = bytes_.byte() % 5; n > 0; --n) {
                    const std::string key = string();
                    const int c = build(depth + 1);
                    emit(me + "[" + key + "] = v[" + std::to_string(c) + "];");
                }
                path_.pop_back();
                break;
            }
            case 4: {  // back to an ancestor (a cycle) or to any value made before (sharing)
                const std::uint8_t pick = bytes_.byte();
                const int target = !path_.empty() && pick % 2 ? path_[pick / 2 % path_.size()] : pick % (i + 1);
                emit(me + " = v[" + std::to_string(target) + "];");
                break;
            }
            case 5:
                emit(me + " = []; " + me + ".length = " + std::to_string(bytes_.u32()) + "; " + me + "[" +
                     std::to_string(bytes_.byte()) + "] = 1;");
                break;
            case 6: {
                const int c = build(depth + 1);
                static const char* const traps[] = {
                    "{ownKeys() { throw new Error('ownKeys'); }}",
                    "{get(t, k) { throw new Error('get ' + String(k)); }}",
                    "{getOwnPropertyDescriptor() { throw 7; }}",
                    "{}",
                    "{get(t, k) { return k === 'length' ? 1e9 : [t]; }}",
                };
                const std::string target = "Object(v[" + std::to_string(c) + "])";
                emit(me + " = new Proxy(" + target + ", " + traps[bytes_.byte() % 5] + ");");
                break;
            }
            case 7: emit(me + " = {a: 1, get b() { throw new Error('getter'); }};"); break;
            case 8: {
                static const char* const functions[] = {
                    "function () { return 1; }",
                    "Object.assign(function () {}, {apply: 5})",
                    "Object.setPrototypeOf(() => 1, null)",
                    "async () => 1",
                };
                emit(me + " = " + functions[bytes_.byte() % 4] + ";");
                break;
            }
            case 9:
                emit(me + " = (() => { let o = 1; for (let k = 0; k < " + std::to_string(bytes_.byte() % 100) +
                     "; k++) o = [o]; return o; })();");
                break;
            case 10:
                emit(me + " = (() => { let x = {}; for (let k = 0; k < " + std::to_string(bytes_.byte() % 40) +
                     "; k++) x = {a: x, b: [x]}; return x; })();");
                break;
            case 11: {
                static const char* const odd[] = {"null", "undefined", "true", "Symbol('s')", "10n", "new Date(0)",
                                                  "/re/", "new Map([[1, 2]])", "Object.create(null)", "-0"};
                emit(me + " = " + odd[bytes_.byte() % 10] + ";");
                break;
            }
            default: {  // a getter that returns a new object each time
                emit(me + " = {get fresh() { return {n: Math.random()}; }};");
                break;
            }
        }
        return i;
    }

    const std::string& code() const { return code_; }

private:
    void emit(const std::string& line) { code_ += line + "\n"; }

    std::string number() {
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits = (bits << 8) | bytes_.byte();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isnan(d)) return "NaN";
        if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", d);
        return text;
    }

    // UTF-16 units, NUL and lone surrogates included.
    std::string string() {
        std::string s = "\"";
        for (int n = bytes_.byte() % 6; n > 0; --n) {
            static const std::uint16_t units[] = {0x0000, 0x0041, 0x00E9, 0xD800, 0xDC00, 0xD83D, 0xDE00, 0xFFFF};
            const std::uint8_t b = bytes_.byte();
            const unsigned unit = b < 0xC0 ? units[b % 8] : (static_cast<unsigned>(b) << 8 | bytes_.byte());
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unit & 0xFFFF);
            s += escaped;
        }
        return s + "\"";
    }

    Bytes& bytes_;
    std::string code_;
    int next_ = 0;
    std::vector<int> path_;
};

script_test::ScriptHarness& harness() {
    static auto* h = [] {
        auto* made = new script_test::ScriptHarness;
        made->start(script_test::app(""));
        return made;
    }();
    return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 512) return 0;
    Bytes bytes(data, size);
    Builder builder(bytes);
    const int a = builder.build(0);
    const int b = bytes.empty() ? a : builder.build(0);

    auto& h = harness();
    const std::string script = "(() => { const v = [];\n" + builder.code() +
                               "const m = NativeModules.TestModule;\n"
                               "const values = [v[" + std::to_string(a) + "], v[" + std::to_string(b) + "]];\n"
                               "let ran = 0;\n"
                               "for (const name of Object.keys(m)) {\n"
                               "  for (const args of [[values[0]], [values[1]], values]) {\n"
                               "    let r;\n"
                               "    try { r = m[name](...args); } catch (e) {\n"
                               "      if (!(e instanceof TypeError)) console.log('BROKEN: ' + name + ' threw ' + e);\n"
                               "      continue;\n"
                               "    }\n"
                               "    if (r !== undefined && !(r instanceof Promise))\n"
                               "      console.log('BROKEN: ' + name + ' returned ' + String(r));\n"
                               "    if (r instanceof Promise) r.catch(() => {});\n"
                               "    if (name !== 'addListener' && name !== 'removeListeners') ran++;\n"
                               "  }\n"
                               "}\n"
                               "m.removeListeners(1e9);\n"
                               "console.log('ran ' + ran); })();\n";
    const auto lines = h.run(script);
    auto module = script_test::testModule(h);
    std::size_t calls;
    {
        // What the module kept of this input goes with it: one large value per input would
        // otherwise add up over a long run until the fuzzer stops for memory.
        std::lock_guard lock(module->mutex);
        calls = module->calls.size();
        module->calls.clear();
        module->received.clear();
        module->threads.clear();
    }
    // Nothing the script does may throw but the calls, which may throw only TypeErrors.
    std::optional<std::size_t> ran;
    bool broken = false;
    for (const auto& line : lines) {
        if (line.rfind("ran ", 0) == 0) ran = std::stoul(line.substr(4));
        else broken = true;
    }
    // Every call that did not throw reached the module once; the listener count records none.
    broken |= !ran || calls != *ran;
    if (broken) {
        std::fprintf(stderr, "script:\n%s\nwrote:\n", script.c_str());
        for (const auto& line : lines) std::fprintf(stderr, "  %s\n", line.c_str());
        std::abort();
    }
    return 0;
}
