#pragma once

#include <memory>

#include "platform/foundation/Error.h"

namespace corelocation {

class CLLocationManager;
class CLRegion;

// What a location client tells its delegate. Every callback arrives on the main thread; the
// defaults ignore it. Each method is the platform callback whose selector follows its name
// (locationManagerDidEnterRegion is locationManager:didEnterRegion:, and so on).
class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;

    virtual void locationManagerDidEnterRegion(CLLocationManager& manager, const std::shared_ptr<const CLRegion>& region);
    virtual void locationManagerDidExitRegion(CLLocationManager& manager, const std::shared_ptr<const CLRegion>& region);
    virtual void locationManagerDidStartMonitoringForRegion(CLLocationManager& manager,
                                                            const std::shared_ptr<const CLRegion>& region);
    // `region` is none when the failure concerns no particular region.
    virtual void locationManagerMonitoringDidFailForRegion(CLLocationManager& manager,
                                                           const std::shared_ptr<const CLRegion>& region,
                                                           const std::shared_ptr<const foundation::Error>& error);
    virtual void locationManagerDidFailWithError(CLLocationManager& manager,
                                                 const std::shared_ptr<const foundation::Error>& error);
    virtual void locationManagerDidChangeAuthorization(CLLocationManager& manager);
};

inline void CLLocationManagerDelegate::locationManagerDidEnterRegion(CLLocationManager&,
                                                                     const std::shared_ptr<const CLRegion>&) {}
inline void CLLocationManagerDelegate::locationManagerDidExitRegion(CLLocationManager&,
                                                                    const std::shared_ptr<const CLRegion>&) {}
inline void CLLocationManagerDelegate::locationManagerDidStartMonitoringForRegion(
    CLLocationManager&, const std::shared_ptr<const CLRegion>&) {}
inline void CLLocationManagerDelegate::locationManagerMonitoringDidFailForRegion(
    CLLocationManager&, const std::shared_ptr<const CLRegion>&, const std::shared_ptr<const foundation::Error>&) {}
inline void CLLocationManagerDelegate::locationManagerDidFailWithError(
    CLLocationManager&, const std::shared_ptr<const foundation::Error>&) {}
inline void CLLocationManagerDelegate::locationManagerDidChangeAuthorization(CLLocationManager&) {}

}  // namespace corelocation
