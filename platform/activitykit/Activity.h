#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/activitykit/ActivityAttributes.h"
#include "platform/activitykit/ActivityError.h"
#include "platform/activitykit/ActivityStore.h"
#include "platform/activitykit/Completion.h"
#include "platform/foundation/JSONCoding.h"
#include "platform/foundation/SystemLog.h"

namespace activitykit {

// How an activity asks to be updated from outside the app. The simulated device has no push
// service, so a request that asks for push updates fails.
enum class PushType { token };

// When an ended activity leaves the screen. Only at once is offered.
enum class DismissalPolicy { immediate };

// A Live Activity of the attributes type A, as the app sees it: a handle onto an activity that
// the device keeps in its ActivityStore. Handles are cheap values; dropping one does not end the
// activity. Every operation is safe from any thread; waiting on a Completion is not allowed on
// the store's own thread.
template <ActivityAttributes A>
class Activity {
public:
    using ContentState = typename A::ContentState;

    // The running activities of A, in the order they were requested. The store sets aside every
    // record of A's name that does not decode as A (ActivityStore::registerType); one that
    // still fails here is not listed.
    static std::vector<Activity> activities() {
        (void)registered_;
        std::vector<Activity> result;
        for (auto& record : ActivityStore::shared().records(activityTypeName<A>())) {
            try {
                result.push_back(fromRecord(record));
            } catch (const foundation::CodingError&) {
            }
        }
        return result;
    }

    // Starts an activity with `attributes` and `contentState`; without `pushType` it gets no push
    // updates. Throws ActivityError when the device refuses (Live Activities turned off, the
    // attributes or state fail to encode, push asked for) and then starts nothing.
    static Activity request(const A& attributes, const ContentState& contentState,
                            std::optional<PushType> pushType = std::nullopt) {
        (void)registered_;
        if (pushType)
            throw ActivityError(ActivityError::Code::pushUnavailable,
                                "Push updates for Live Activities are not available on this device.");
        foundation::JSON attributesJson, stateJson;
        try {
            attributesJson = foundation::JSONEncoder::encode(attributes);
            stateJson = foundation::JSONEncoder::encode(contentState);
        } catch (const foundation::CodingError& e) {
            throw ActivityError(ActivityError::Code::attributesNotEncodable,
                                std::string("The activity could not be encoded: ") + e.what());
        }
        const auto record = ActivityStore::shared().request(activityTypeName<A>(), attributesJson, stateJson);
        return Activity(record.id, attributes, contentState);
    }

    // Replaces the content state; returns before the device has applied it.
    Completion update(const ContentState& contentState) const {
        foundation::JSON state;
        try {
            state = foundation::JSONEncoder::encode(contentState);
        } catch (const foundation::CodingError& e) {
            // Updates report nothing to their caller; the device notes the refusal.
            foundation::SystemLog::write("activitykit: update of activity " + id_ + " not encodable: " + e.what());
            return Completion::done();
        }
        return ActivityStore::shared().update(id_, std::move(state));
    }

    // Ends the activity, first showing `finalState` if given; returns before the device has
    // applied it. With immediate dismissal the activity leaves the list with its end.
    Completion end(const std::optional<ContentState>& finalState, DismissalPolicy) const {
        std::optional<foundation::JSON> state;
        if (finalState) {
            try {
                state = foundation::JSONEncoder::encode(*finalState);
            } catch (const foundation::CodingError& e) {
                foundation::SystemLog::write("activitykit: final state of activity " + id_ + " not encodable: " +
                                             e.what());
            }
        }
        return ActivityStore::shared().end(id_, std::move(state));
    }

    const std::string& id() const { return id_; }
    const A& attributes() const { return attributes_; }

    // The state the device shows now; the last one this handle knew once the activity is gone.
    ContentState contentState() const {
        if (const auto record = ActivityStore::shared().record(id_)) {
            try {
                return foundation::JSONDecoder::decode<ContentState>(record->contentState);
            } catch (const foundation::CodingError&) {
            }
        }
        return lastState_;
    }

private:
    Activity(std::string id, A attributes, ContentState state)
        : id_(std::move(id)), attributes_(std::move(attributes)), lastState_(std::move(state)) {}

    static Activity fromRecord(const ActivityStore::Record& record) {
        return Activity(record.id, foundation::JSONDecoder::decode<A>(record.attributes),
                        foundation::JSONDecoder::decode<ContentState>(record.contentState));
    }

    // Registered before main runs, so that the store checks A's records from its first reading.
    static inline const bool registered_ = [] {
        ActivityStore::registerType(activityTypeName<A>(), [](const ActivityStore::Record& r) { fromRecord(r); });
        return true;
    }();

    std::string id_;
    A attributes_;
    ContentState lastState_;
};

}  // namespace activitykit
