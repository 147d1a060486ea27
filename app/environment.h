#pragma once
// How start-up and the settings code look up environment variables; tests pass
// their own table instead of the process environment.

#include <functional>
#include <optional>
#include <string>

namespace veltrix::app {

// The value of a variable, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The process environment (getenv).
Environment ProcessEnvironment();

// $HOME when set and not empty, else the user's home directory from the
// password database; empty when neither is known.
std::string HomeDirectory(const Environment& environment);

}  // namespace veltrix::app
