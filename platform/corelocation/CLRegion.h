#pragma once

#include <memory>
#include <string>

namespace corelocation {

// A region the location service can monitor, known by its identifier: the service holds at
// most one region per identifier for the app. Build a region, set it up, then hand it on; from
// then on it is only read, from any thread.
class CLRegion {
public:
    virtual ~CLRegion();

    const std::string& identifier() const { return identifier_; }

    // An independent copy of the same kind: the service keeps its own, so that a region changed
    // after it was started does not change what is monitored.
    virtual std::shared_ptr<CLRegion> copy() const = 0;

protected:
    explicit CLRegion(std::string identifier);
    CLRegion(const CLRegion&) = default;

private:
    std::string identifier_;
};

}  // namespace corelocation
