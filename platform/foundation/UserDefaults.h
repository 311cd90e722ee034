#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/foundation/WriteBehind.h"

namespace foundation {

// The app's user defaults: a record of property-list values kept in a binary property list on
// disk (PropertyList: every kind read, dates, data and uids included, is written back unchanged).
// Safe from any thread. Written behind, as on the phone: a change is visible in the process at
// once and reaches the disk within 100 ms (WriteBehind), at synchronize(), when the app goes to
// the background and at exit; a burst of changes is one write. Every write replaces the whole
// file atomically, so a kill loses at most the changes of the last 100 ms, never the file.
//
// A file that cannot be read or decoded at open gives empty defaults, one system-log line, and is
// kept aside as "<file>.corrupt" (or .corrupt.1, … beside earlier ones): nothing is silently
// thrown away. A write that the disk refuses leaves one system-log line naming the file and the
// reason and the old file as it was; the change stays in memory for this run.
class UserDefaults {
public:
    // Defaults kept at `path`; an empty path keeps them in memory only.
    explicit UserDefaults(std::string path);
    ~UserDefaults();  // Writes what is pending.

    // The app's standard defaults. The device says where they live (setStandardPath) before the
    // app first asks; until then they are kept in memory.
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    // Points the standard defaults at `path`, opening it afresh; later standardUserDefaults()
    // calls return the new instance.
    static void setStandardPath(const std::string& path);

    // Stores `value` under `key`, replacing what was there. No value removes the key. A value
    // that a property list cannot hold (no value inside a list or record, a platform object
    // other than a date, data or uid, text that is not UTF-8) raises PlatformException and
    // changes nothing. Any key is kept as given, U+0000 included.
    void setObject(const Value& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // The value under `key`, or none.
    std::optional<Value> objectForKey(const std::string& key) const;
    // The record under `key`; none when the key is absent or holds another kind.
    std::optional<Record> dictionaryForKey(const std::string& key) const;

    // Returns once every change made so far is on disk (or its failed write is logged).
    void synchronize();

    const std::string& path() const { return path_; }

private:
    void load();
    void changed();

    const std::string path_;
    mutable std::mutex mutex_;
    Record values_;
    std::unique_ptr<WriteBehind> writer_;  // none when kept in memory only; last, so it goes first
};

}  // namespace foundation
