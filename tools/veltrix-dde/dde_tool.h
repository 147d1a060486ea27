#pragma once
// veltrix-dde: the command line of the reader's DDE client.

#include <ostream>
#include <string>
#include <vector>

namespace veltrix::dde {

// Exit codes.
inline constexpr int kDone = 0;
inline constexpr int kNotProcessed = 1;  // not processed, or no data
inline constexpr int kUsage = 2;
inline constexpr int kNoReader = 3;  // no reader running, or it went away

// Runs the command line `args` (without the program name).
int RunDdeTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace veltrix::dde
