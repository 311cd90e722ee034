#include "platform/activitykit/ActivityStore.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/activitykit/ActivityError.h"
#include "platform/foundation/StateFolder.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/SystemLog.h"

namespace activitykit {
namespace {

using json = foundation::JSON;

constexpr const char* kFile = "activities/activities.json";

std::string newIdentifier() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::uint64_t high, low;
    {
        std::lock_guard lock(mutex);
        high = engine();
        low = engine();
    }
    // A version-4 UUID, as the platform identifies activities.
    high = (high & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;
    low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

json recordJson(const std::string& id, const std::string& type, const json& attributes, const json& contentState) {
    return {{"id", id}, {"type", type}, {"state", "active"}, {"attributes", attributes}, {"contentState", contentState}};
}

json recordJson(const ActivityStore::Record& r) { return recordJson(r.id, r.type, r.attributes, r.contentState); }

// A record's text as it stands in the whole file (the file's `dump(2)`, where records sit two
// levels deep). Throws json::exception for text that is not UTF-8.
std::string recordText(const std::string& id, const std::string& type, const json& attributes,
                       const json& contentState) {
    const std::string alone = recordJson(id, type, attributes, contentState).dump(2);
    std::string text;
    text.reserve(alone.size() + alone.size() / 8);
    // JSON text holds no raw line break but those of its layout.
    for (const char c : alone) {
        text += c;
        if (c == '\n') text += "    ";
    }
    return text;
}

std::string recordText(const ActivityStore::Record& r) { return recordText(r.id, r.type, r.attributes, r.contentState); }

// The whole file from its records' texts: what toJson(records).dump(2) + "\n" writes.
std::string fileText(const std::vector<std::shared_ptr<const std::string>>& texts) {
    if (texts.empty()) return "{\n  \"activities\": []\n}\n";
    std::size_t size = 64;
    for (const auto& t : texts) size += t->size() + 6;
    std::string out;
    out.reserve(size);
    out += "{\n  \"activities\": [\n    ";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ",\n    ";
        out += *texts[i];
    }
    out += "\n  ]\n}\n";
    return out;
}

template <typename Records>
json toJson(const Records& records) {
    json list = json::array();
    for (const auto& r : records) list.push_back(recordJson(r));
    return {{"activities", std::move(list)}};
}

// The records of a saved store, or none when the file is not one.
std::optional<std::vector<ActivityStore::Record>> fromJson(json root) {
    if (!root.is_object() || !root.contains("activities") || !root["activities"].is_array()) return std::nullopt;
    std::vector<ActivityStore::Record> records;
    records.reserve(root["activities"].size());
    for (json& r : root["activities"]) {
        if (!r.is_object() || !r.contains("id") || !r["id"].is_string() || !r.contains("type") ||
            !r["type"].is_string() || !r.contains("attributes") || !r.contains("contentState") ||
            r.value("state", json()) != "active")
            return std::nullopt;
        records.push_back({r["id"].get<std::string>(), r["type"].get<std::string>(), std::move(r["attributes"]),
                           std::move(r["contentState"]), ActivityState::active});
    }
    return records;
}

std::vector<ActivityStore::Record> load(const std::string& path) {
    std::vector<ActivityStore::Record> records;
    foundation::AtomicFile(path, "activitykit")
        .read(
            [&records](const std::string& bytes) {
                auto read = fromJson(json::parse(bytes, nullptr, false));
                if (!read) throw std::invalid_argument("it is not an activity store");
                records = std::move(*read);
            },
            "no activities");
    return records;
}

struct TypeChecks {
    std::mutex mutex;
    std::map<std::string, ActivityStore::RecordCheck> checks;
};

TypeChecks& typeChecks() {
    static auto* checks = new TypeChecks;  // registered from static initialisers, read until exit
    return *checks;
}

// Why the record does not decode as its registered type; none when it does, or when no check
// is registered for its type.
std::optional<std::string> decodeFailure(const ActivityStore::Record& record) {
    ActivityStore::RecordCheck check;
    {
        TypeChecks& t = typeChecks();
        std::lock_guard lock(t.mutex);
        const auto it = t.checks.find(record.type);
        if (it == t.checks.end()) return std::nullopt;
        check = it->second;
    }
    try {
        check(record);
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace

ActivityStore& ActivityStore::shared() {
    // Never destroyed: pool tasks may still reach the store while the process exits.
    static ActivityStore* store = new ActivityStore;
    return *store;
}

ActivityStore::ActivityStore() = default;

void ActivityStore::registerType(const std::string& type, RecordCheck check) {
    TypeChecks& t = typeChecks();
    std::lock_guard lock(t.mutex);
    t.checks.insert_or_assign(type, std::move(check));
}

void ActivityStore::ensureLoaded() {
    const std::uint64_t generation = foundation::StateFolder::generation();
    if (loaded_ && generation == loadedGeneration_) return;
    auto path = foundation::StateFolder::pathFor(kFile);
    loadedGeneration_ = generation;
    if (loaded_ && path == loadedPath_) return;
    if (loadedPath_ && path != loadedPath_ && writer_ && writer_->pending()) {
        // The device moves to another folder: what is pending for the old one lands there now
        // (its writer finds the store gone and writes nothing more).
        foundation::AtomicFile(*loadedPath_, "activitykit").write(fileNow());
    }
    std::vector<Record> loaded = path ? load(*path) : std::vector<Record>{};
    records_.clear();
    index_.clear();
    index_.reserve(loaded.size());
    for (auto& record : loaded) {
        const auto at = records_.insert(records_.end(), Entry{std::make_shared<const Record>(std::move(record)), nullptr, ++versions_});
        index_.try_emplace(at->record->id, at);  // a repeated identifier is set aside below
    }
    if (path != loadedPath_ || !writer_) {
        if (writer_) retired_.push_back(std::move(writer_));
        if (path)
            writer_ = std::make_unique<foundation::WriteBehind>(
                foundation::AtomicFile(*path, "activitykit"), [this, path] { return snapshot(path); });
    }
    loadedPath_ = std::move(path);
    loaded_ = true;
    setAsideUnusable();
}

void ActivityStore::setAsideUnusable() {
    // A record whose identifier an earlier one already holds could never be ended, and one of a
    // registered type that does not decode could never be listed: both leave the store.
    std::vector<Record> repeated, undecodable;
    std::string reason;
    for (auto it = records_.begin(); it != records_.end();) {
        std::optional<std::string> failure;
        // The index holds the first record of each identifier, or none once that one has left.
        if (const auto first = index_.find(it->record->id); first == index_.end() || first->second != it) {
            repeated.push_back(*it->record);
        } else if ((failure = decodeFailure(*it->record))) {
            if (reason.empty()) reason = std::move(*failure);
            index_.erase(it->record->id);
            undecodable.push_back(*it->record);
        } else {
            ++it;
            continue;
        }
        it = records_.erase(it);
    }
    if ((repeated.empty() && undecodable.empty()) || !loadedPath_) return;
    // Aside first, and the store written at once: a crash between the two writes leaves a record
    // twice, never none.
    foundation::AtomicFile file(*loadedPath_, "activitykit");
    const auto count = [](const std::vector<Record>& records) {
        return std::to_string(records.size()) + (records.size() == 1 ? " activity" : " activities");
    };
    if (!repeated.empty())
        file.keepAside(toJson(repeated).dump(2) + "\n",
                       count(repeated) + " in " + *loadedPath_ + (repeated.size() == 1 ? " repeats" : " repeat") +
                           " the identifier of an earlier one (" +
                           repeated.front().id + ") and left the store");
    if (!undecodable.empty())
        file.keepAside(toJson(undecodable).dump(2) + "\n",
                       count(undecodable) + " of type " + undecodable.front().type + " in " + *loadedPath_ +
                           " cannot be decoded (" + reason + ") and left the store");
    file.write(fileNow());
}

std::string ActivityStore::fileNow() {
    std::vector<std::shared_ptr<const std::string>> texts;
    texts.reserve(records_.size());
    for (Entry& e : records_) {
        if (!e.text) e.text = std::make_shared<const std::string>(recordText(*e.record));
        texts.push_back(e.text);
    }
    return fileText(texts);
}

std::optional<std::string> ActivityStore::snapshot(const std::optional<std::string>& path) {
    // Under the lock only the texts are collected: the ends and updates of a burst wait for no
    // serialising. The texts of records not yet written (those read at load) are made here.
    struct Missing {
        std::size_t at;
        std::uint64_t version;
        std::shared_ptr<const Record> record;
    };
    std::vector<std::shared_ptr<const std::string>> texts;
    std::vector<Missing> missing;
    {
        std::lock_guard lock(mutex_);
        if (loadedPath_ != path) return std::nullopt;
        texts.reserve(records_.size());
        for (const Entry& e : records_) {
            if (!e.text) missing.push_back({texts.size(), e.version, e.record});
            texts.push_back(e.text);
        }
    }
    if (missing.empty()) return fileText(texts);
    for (Missing& m : missing) texts[m.at] = std::make_shared<const std::string>(recordText(*m.record));
    std::lock_guard lock(mutex_);
    for (const Missing& m : missing)
        if (const auto it = index_.find(m.record->id); it != index_.end() && it->second->version == m.version)
            it->second->text = texts[m.at];
    return fileText(texts);
}

void ActivityStore::changed() {
    if (writer_) writer_->changed();
}

void ActivityStore::note(Event event) {
    if (journal_.size() >= kJournalLimit) journal_.erase(journal_.begin(), journal_.begin() + kJournalLimit / 2);
    journal_.push_back(std::move(event));
    journalChanged_.notify_all();
}

void ActivityStore::noteWait(const std::string& id) {
    if (queue_.isCurrent()) throw std::logic_error("activitykit: waiting for a change on the store's own thread");
    std::lock_guard lock(mutex_);
    const auto at = index_.find(id);
    note({Event::Kind::wait, at != index_.end() ? at->second->record->type : std::string(), id, nullptr, true});
}

std::vector<ActivityStore::Record> ActivityStore::records(const std::string& type) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    std::vector<Record> result;
    for (const auto& e : records_)
        if (e.record->type == type) result.push_back(*e.record);
    note({Event::Kind::listed, type, {}, nullptr, true});
    return result;
}

std::optional<ActivityStore::Record> ActivityStore::record(const std::string& id) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    const auto at = index_.find(id);
    if (at == index_.end()) return std::nullopt;
    return *at->second->record;
}

ActivityStore::Record ActivityStore::request(const std::string& type, json attributes, json contentState) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    if (failNext_) {
        const auto error = std::move(failNext_);
        failNext_.reset();
        throw ActivityError(error);
    }
    if (!enabled_) throw ActivityError(ActivityError::Code::activitiesDisabled, "Live Activities are turned off on this device.");
    Record record{newIdentifier(), type, std::move(attributes), std::move(contentState), ActivityState::active};
    std::shared_ptr<const std::string> text;
    try {
        // A record the device cannot keep is refused now, not at its write.
        text = std::make_shared<const std::string>(recordText(record));
    } catch (const json::exception& e) {
        throw ActivityError(ActivityError::Code::attributesNotEncodable,
                            std::string("The activity's data cannot be stored: ") + e.what());
    }
    index_[record.id] = records_.insert(records_.end(), Entry{std::make_shared<const Record>(record), std::move(text), ++versions_});
    changed();
    note({Event::Kind::request, type, record.id, record.contentState, true});
    return record;
}

Completion ActivityStore::update(const std::string& id, json contentState) {
    return changeLater(Event::Kind::updateBegin, Event::Kind::updateFinish, id, std::move(contentState), "update", false);
}

Completion ActivityStore::end(const std::string& id, std::optional<json> finalState) {
    return changeLater(Event::Kind::endBegin, Event::Kind::endFinish, id, finalState ? *finalState : json(), "end", true);
}

Completion ActivityStore::changeLater(Event::Kind begin, Event::Kind finish, const std::string& id, json state,
                                      const char* what, bool ends) {
    Completion::Source source([this, id] { noteWait(id); });
    std::lock_guard lock(mutex_);
    ensureLoaded();
    const auto at = index_.find(id);
    const std::string type = at != index_.end() ? at->second->record->type : std::string();
    note({begin, type, id, state, true});
    // Posted under the lock so that the queue applies changes in the order the journal shows.
    queue_.async([this, finish, id, type, state = std::move(state), what, ends, source] {
        {
            std::lock_guard lock(mutex_);
            ensureLoaded();
            bool applied = false;
            if (const auto at = index_.find(id); at != index_.end()) {
                if (ends) {
                    // Dismissed at once: the activity leaves the store with its end.
                    records_.erase(at->second);
                    index_.erase(at);
                    applied = true;
                } else {
                    try {
                        // A state the device cannot keep is refused, not written.
                        Entry& e = *at->second;
                        auto text = std::make_shared<const std::string>(
                            recordText(e.record->id, e.record->type, e.record->attributes, state));
                        auto updated = std::make_shared<Record>(*e.record);
                        updated->contentState = state;
                        e.record = std::move(updated);
                        e.text = std::move(text);
                        e.version = ++versions_;
                        applied = true;
                    } catch (const json::exception& e) {
                        foundation::SystemLog::write(std::string("activitykit: ") + what + " of activity " + id +
                                                     " not saved (" + e.what() + ")");
                    }
                }
                if (applied) changed();
            }
            note({finish, type, id, state, applied});
        }
        source.finish();
    });
    return source.completion();
}

void ActivityStore::setActivitiesEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

bool ActivityStore::activitiesEnabled() {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void ActivityStore::failNextRequest(std::shared_ptr<const foundation::Error> error) {
    std::lock_guard lock(mutex_);
    failNext_ = std::move(error);
}

void ActivityStore::reset() {
    reload();
    std::lock_guard lock(mutex_);
    ensureLoaded();
    records_.clear();
    index_.clear();
    journal_.clear();
    enabled_ = true;
    failNext_.reset();
    if (loadedPath_) foundation::AtomicFile(*loadedPath_, "activitykit").write(fileNow());
}

void ActivityStore::reload() {
    // A store that never changed has no thread to wait for.
    if (queue_.started()) queue_.sync([] {});
    std::vector<std::unique_ptr<foundation::WriteBehind>> retired;
    foundation::WriteBehind* writer = nullptr;
    {
        std::lock_guard lock(mutex_);
        retired.swap(retired_);
        writer = writer_.get();
    }
    retired.clear();  // outside the lock: their snapshots take it
    if (writer) writer->flush();
    std::lock_guard lock(mutex_);
    loaded_ = false;
}

void ActivityStore::synchronize() {
    foundation::WriteBehind* writer = nullptr;
    {
        std::lock_guard lock(mutex_);
        writer = writer_.get();
    }
    if (writer) writer->flush();
}

std::vector<ActivityStore::Event> ActivityStore::journal() {
    std::lock_guard lock(mutex_);
    return journal_;
}

void ActivityStore::clearJournal() {
    std::lock_guard lock(mutex_);
    journal_.clear();
}

bool ActivityStore::waitForJournal(const std::function<bool(const std::vector<Event>&)>& condition,
                                   std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return journalChanged_.wait_for(lock, limit, [&] { return condition(journal_); });
}

}  // namespace activitykit
