#pragma once

#include "platform/foundation/Value.h"

namespace corvela {

// The build-time configuration dictionary (text keys to text values), generated from
// app/config/corvela.config when the app is built. It holds secrets: never log it.
foundation::Record buildConfiguration();

}  // namespace corvela
