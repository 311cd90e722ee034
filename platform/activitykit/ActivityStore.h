#pragma once

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <list>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/activitykit/Completion.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/JSONCoding.h"
#include "platform/foundation/WriteBehind.h"

namespace activitykit {

enum class ActivityState { active, dismissed };

// The device's Live Activity store: every running activity of every attributes type, with its
// attributes and content state in their keyed encoding (JSON). The device keeps it, not the app:
// with a state folder it lives in "activities/activities.json" there and survives a restart of
// the app until the activity is ended; with none it lives in memory. Readers that share nothing
// with the app but the attributes' definition (the widget extension) read it untyped here.
//
// Threads: every operation is safe from any thread. A request is applied before it returns;
// updates and ends are applied later, in call order, on the store's own serial queue. The file
// is written behind the changes (WriteBehind): within 100 ms, a burst in one write, always whole,
// so a kill loses at most the last 100 ms of changes, never the file; a write that the disk
// refuses leaves one system-log line.
class ActivityStore {
public:
    struct Record {
        std::string id;
        std::string type;                // the attributes type's name (activityTypeName)
        foundation::JSON attributes;     // keyed encoding of the attributes
        foundation::JSON contentState;   // keyed encoding of the current content state
        ActivityState state = ActivityState::active;
    };

    // One thing that reached the store, for tests that observe order and threads. Begin is the
    // call, on the caller's thread; finish is the change applied, on the store's thread; wait is
    // the caller starting to wait for that change; listed is a reading of one type's list.
    struct Event {
        enum class Kind { listed, request, updateBegin, updateFinish, endBegin, endFinish, wait };
        Kind kind;
        std::string type;
        std::string id;               // empty for listed
        foundation::JSON contentState;   // request, update: the state; end: the final state or null
        bool applied = true;          // finish: false when the activity was gone or the state not storable
        std::thread::id thread = std::this_thread::get_id();  // where it happened
    };

    static ActivityStore& shared();

    // Throws when `record` does not decode as its type.
    using RecordCheck = std::function<void(const Record&)>;
    // Makes the store check every record of `type` it reads from the device folder: one that
    // does not decode cannot have been made by that type's app, so it leaves the store for a
    // kept-aside file (activities.json.corrupt…) with one system-log line, and every reader
    // (the app's list, its ends, the display) sees the same decodable records. Safe from any
    // thread and from static initialisers.
    static void registerType(const std::string& type, RecordCheck check);

    // The running activities of `type`, in the order they were requested.
    std::vector<Record> records(const std::string& type);
    std::optional<Record> record(const std::string& id);

    // Starts an activity with the given encodings and returns its record. Throws ActivityError
    // when the device has Live Activities turned off, the record cannot be stored (text that is
    // not UTF-8), or a test asked this request to fail; the store is then unchanged.
    Record request(const std::string& type, foundation::JSON attributes, foundation::JSON contentState);
    // Replace an activity's content state / end and dismiss it at once; both return before the
    // change is applied. An activity that is gone by then is left alone. A state that cannot be
    // stored is not applied and writes one system-log line: the operations report nothing.
    Completion update(const std::string& id, foundation::JSON contentState);
    Completion end(const std::string& id, std::optional<foundation::JSON> finalState);

    // The user's switch for Live Activities (on by default; the device's `--no-live-activities`).
    void setActivitiesEnabled(bool enabled);
    bool activitiesEnabled();

    // Test hooks.
    // The next request fails with `error`, whatever the device's settings.
    void failNextRequest(std::shared_ptr<const foundation::Error> error);
    // Lets pending changes land, then forgets every activity, the journal, the switch and any
    // failure set up; also empties the saved store when the device has a folder.
    void reset();
    // Lets pending changes land, then forgets what is in memory: the next access reads the
    // device folder again, as the next run of the app finds it.
    void reload();
    // Returns once every change applied so far is on disk (or its failed write is logged).
    void synchronize();
    // The most recent events (at most kJournalLimit), oldest first.
    std::vector<Event> journal();
    void clearJournal();
    // Waits until `condition` holds for the journal, re-checking after each event. `limit` only
    // keeps a broken test from hanging; returns false when it ran out.
    bool waitForJournal(const std::function<bool(const std::vector<Event>&)>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));

    static constexpr std::size_t kJournalLimit = 4096;

private:
    ActivityStore();

    // Changes one record later on the store's queue, journaling `begin` now and `finish` once
    // applied (or found gone, or not storable).
    Completion changeLater(Event::Kind begin, Event::Kind finish, const std::string& id, foundation::JSON state,
                           const char* what, bool ends);

    // A record as the store keeps it: with its text in the file, made once rather than at each
    // write of the whole file (none until first written; `version` tells a stale one apart).
    struct Entry {
        std::shared_ptr<const Record> record;  // replaced, never changed: a write copies the pointer
        std::shared_ptr<const std::string> text;
        std::uint64_t version = 0;
    };

    // The file's bytes for the records now in the store, their missing texts made outside the
    // lock. None when the store no longer keeps `path`. Takes mutex_.
    std::optional<std::string> snapshot(const std::optional<std::string>& path);
    std::string fileNow();                        // caller holds mutex_

    void ensureLoaded();                          // caller holds mutex_
    void setAsideUnusable();                   // caller holds mutex_
    void changed();                               // caller holds mutex_: the file is due
    void note(Event event);                       // caller holds mutex_
    void noteWait(const std::string& id);

    std::mutex mutex_;
    std::condition_variable journalChanged_;
    bool loaded_ = false;
    std::optional<std::string> loadedPath_;
    std::uint64_t loadedGeneration_ = 0;  // the state folder's generation when loadedPath_ was read
    std::list<Entry> records_;  // in request order
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::uint64_t versions_ = 0;
    // Writes the file behind the changes; replaced writers wait, unused, until no lock is held.
    std::unique_ptr<foundation::WriteBehind> writer_;
    std::vector<std::unique_ptr<foundation::WriteBehind>> retired_;
    std::vector<Event> journal_;
    bool enabled_ = true;
    std::shared_ptr<const foundation::Error> failNext_;
    dispatch::SerialQueue queue_{"activitykit.store"};
};

}  // namespace activitykit
