/*
 * Appends requests to one process-wide list under a mutex and hands out copies, so callers can
 * walk a result while other threads record.
 */
#include "platform/services/ServiceJournal.h"

#include <mutex>

namespace services {
namespace {

std::mutex mutex;
std::vector<ServiceJournal::Request>& journal() {
    static std::vector<ServiceJournal::Request> requests;
    return requests;
}

}  // namespace

void ServiceJournal::record(std::string service, std::string operation, foundation::List arguments) {
    std::lock_guard lock(mutex);
    journal().push_back({std::move(service), std::move(operation), std::move(arguments)});
}

std::vector<ServiceJournal::Request> ServiceJournal::requests() {
    std::lock_guard lock(mutex);
    return journal();
}

std::vector<std::string> ServiceJournal::names() {
    std::vector<std::string> out;
    // Walks the copy from requests(), which takes the lock itself; holding the non-recursive mutex
    // here would lock it twice.
    for (const auto& r : requests()) out.push_back(r.service + "." + r.operation);
    return out;
}

void ServiceJournal::clear() {
    std::lock_guard lock(mutex);
    journal().clear();
}

}  // namespace services
