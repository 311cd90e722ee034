#include "platform/foundation/UserDefaults.h"

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PlatformException.h"
#include "platform/foundation/SystemLog.h"

namespace foundation {
namespace {

struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

PlatformException notPropertyList(const Value& v, const std::string& key) {
    return {"NSInvalidArgumentException",
            "Attempt to insert non-property list object " + v.description() + " for key " + key};
}

plist_t toPlist(const Value& v, const std::string& key) {
    switch (v.kind()) {
        case Value::Kind::Boolean: return plist_new_bool(v.boolValue() ? 1 : 0);
        // Binary property lists hold integers as signed 64-bit words; libplist carries them as uint64.
        case Value::Kind::Integer: return plist_new_uint(static_cast<std::uint64_t>(v.integerValue()));
        case Value::Kind::Double: return plist_new_real(v.doubleValue());
        case Value::Kind::Text: return plist_new_string(v.text().c_str());
        case Value::Kind::List: {
            PlistPtr array(plist_new_array());
            for (const Value& item : v.asList()) plist_array_append_item(array.get(), toPlist(item, key));
            return array.release();
        }
        case Value::Kind::Record: {
            PlistPtr dict(plist_new_dict());
            for (const auto& [k, item] : v.asRecord()) plist_dict_set_item(dict.get(), k.c_str(), toPlist(item, key));
            return dict.release();
        }
        default: throw notPropertyList(v, key);
    }
}

// Kinds that Value has no room for (dates, data, uids) read back as no value; the file is ours,
// so they only appear when something else wrote it.
Value fromPlist(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return Value(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            char* s = nullptr;
            plist_get_string_val(node, &s);
            Value out(std::string(s ? s : ""));
            std::free(s);
            return out;
        }
        case PLIST_ARRAY: {
            List items;
            const uint32_t n = plist_array_get_size(node);
            items.reserve(n);
            for (uint32_t i = 0; i < n; ++i) items.push_back(fromPlist(plist_array_get_item(node, i)));
            return Value(std::move(items));
        }
        case PLIST_DICT: {
            Record r;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* k = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &k, &item);
                if (!item) break;
                r.emplace(k ? k : "", fromPlist(item));
                std::free(k);
            }
            std::free(it);
            return Value(std::move(r));
        }
        default: return Value();
    }
}

std::mutex standardMutex;
std::shared_ptr<UserDefaults>& standardSlot() {
    static std::shared_ptr<UserDefaults> slot;
    return slot;
}

}  // namespace

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
    std::lock_guard lock(standardMutex);
    auto& slot = standardSlot();
    if (!slot) slot = std::make_shared<UserDefaults>(std::string());
    return slot;
}

void UserDefaults::setStandardPath(const std::string& path) {
    auto fresh = std::make_shared<UserDefaults>(path);
    std::lock_guard lock(standardMutex);
    standardSlot() = std::move(fresh);
}

void UserDefaults::load() {
    if (path_.empty()) return;
    std::optional<std::string> file;
    try {
        file = readFile(path_);
    } catch (const std::system_error& e) {
        SystemLog::write(std::string("UserDefaults: cannot read ") + e.what() + "; starting empty");
        return;
    }
    if (!file) return;  // no file yet: empty defaults
    const std::string& bytes = *file;
    plist_t root = nullptr;
    if (!bytes.empty() && bytes.size() <= std::numeric_limits<uint32_t>::max())
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owned(root);
    if (root && plist_get_node_type(root) == PLIST_DICT) {
        values_ = fromPlist(root).asRecord();
        return;
    }
    const std::string aside = path_ + ".corrupt";
    std::error_code ec;
    std::filesystem::rename(path_, aside, ec);
    SystemLog::write("UserDefaults: " + path_ + " is not a readable property list; starting empty" +
                     (ec ? std::string(" (could not keep it aside: ") + ec.message() + ")" : ", kept as " + aside));
}

void UserDefaults::persist(const Record& values) const {
    if (path_.empty()) return;
    PlistPtr root(toPlist(Value(values), {}));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bin, &length);
    std::unique_ptr<char, void (*)(char*)> binOwned(bin, plist_to_bin_free);

    writeFileAtomically(path_, std::string(bin, length));
}

void UserDefaults::setObject(const Value& value, const std::string& key) {
    if (value.isNull()) return removeObjectForKey(key);
    PlistPtr check(toPlist(value, key));  // refuses what a property list cannot hold, before any change
    std::lock_guard lock(mutex_);
    Record next = values_;  // values are shared on copy: this copies keys, not contents
    next[key] = value;
    persist(next);
    values_ = std::move(next);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (!values_.contains(key)) return;
    Record next = values_;
    next.erase(key);
    persist(next);
    values_ = std::move(next);
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<Record> UserDefaults::dictionaryForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end() || !it->second.isRecord()) return std::nullopt;
    return it->second.asRecord();
}

}  // namespace foundation
