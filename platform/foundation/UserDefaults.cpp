/*
 * Holds the values in memory under a mutex and answers reads from there, while a WriteBehind
 * object carries them to disk as a property list. The constructor reads the file; a later change
 * updates the record and then tells the writer, whose callback encodes a copy of the whole record.
 * With an empty path there is no writer, so changed() and synchronize() do nothing. A separate
 * mutex guards the slot of the standard instance.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PlatformException.h"
#include "platform/foundation/PropertyList.h"

namespace foundation {
namespace {

std::mutex standardMutex;
std::shared_ptr<UserDefaults>& standardSlot() {
    static std::shared_ptr<UserDefaults> slot;
    return slot;
}

}  // namespace

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
    // Loading comes before the writer exists, so filling the record from disk does not count as a
    // change.
    load();
    if (path_.empty()) return;
    writer_ = std::make_unique<WriteBehind>(AtomicFile(path_, "UserDefaults"), [this] {
        Record values;
        {
            // The lock covers only the copy; encoding runs after it is released, so readers and
            // setters do not wait for it.
            std::lock_guard lock(mutex_);
            values = values_;  // values are shared on copy: this copies the keys, not the contents
        }
        return PropertyList::encode(Value(std::move(values)));
    });
}

UserDefaults::~UserDefaults() = default;

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
    std::lock_guard lock(standardMutex);
    auto& slot = standardSlot();
    if (!slot) slot = std::make_shared<UserDefaults>(std::string());
    return slot;
}

void UserDefaults::setStandardPath(const std::string& path) {
    // The file is read before the slot's mutex is taken. Callers that already hold the old
    // instance keep using it.
    auto fresh = std::make_shared<UserDefaults>(path);
    std::lock_guard lock(standardMutex);
    standardSlot() = std::move(fresh);
}

void UserDefaults::load() {
    if (path_.empty()) return;
    // One device keeps one copy of each domain: an opening sees every change made before it.
    WriteBehind::flushFile(path_);
    AtomicFile(path_, "UserDefaults").read(
        [this](const std::string& bytes) {
            Value root = PropertyList::decode(bytes);
            if (!root.isRecord()) throw PropertyList::Malformed("the top object is not a dictionary");
            // Assigned only once the bytes have decoded to a record, so a malformed file leaves
            // the values empty and not half filled.
            values_ = root.asRecord();
        },
        "starting empty");
}

void UserDefaults::changed() {
    if (writer_) writer_->changed();
}

void UserDefaults::synchronize() {
    if (writer_) writer_->flush();
}

void UserDefaults::setObject(const Value& value, const std::string& key) {
    if (value.isNull()) return removeObjectForKey(key);
    PropertyList::validate(value);  // refuses what a property list cannot hold, before any change
    {
        std::lock_guard lock(mutex_);
        values_.insert_or_assign(key, value);
    }
    // Called after the mutex is released, because the writer's callback takes the same mutex.
    changed();
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        // Removing an absent key changes nothing and so asks for no write.
        if (values_.erase(key) == 0) return;
    }
    changed();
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
