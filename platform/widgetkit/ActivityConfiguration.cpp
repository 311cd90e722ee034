#include "platform/widgetkit/ActivityConfiguration.h"

namespace widgetkit {

ActivityDecodingError::ActivityDecodingError(const std::string& message) : std::runtime_error(message) {}
// Out of line, so the type's identity lives in this library and not in each extension.
ActivityDecodingError::~ActivityDecodingError() = default;

}  // namespace widgetkit
