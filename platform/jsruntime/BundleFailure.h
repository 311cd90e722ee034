#pragma once

#include <optional>
#include <string>

namespace jsruntime {

// The process's record of an app bundle that could not start: none found, unreadable, or failing
// while it first ran (a syntax error, an exception thrown at its top level), as a phone's app
// would die of it. The runtime records the log line it wrote; the application main ends the
// process with a failure status when there is one. Safe from any thread.
class BundleFailure {
public:
    // Keeps the first line recorded.
    static void record(const std::string& line);
    static std::optional<std::string> first();
    static void reset();  // for tests
};

}  // namespace jsruntime
