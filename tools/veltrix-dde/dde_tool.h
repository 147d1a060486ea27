#pragma once
// veltrix-dde: the command line of the reader's DDE client.

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace veltrix::dde {

// Exit codes.
inline constexpr int kDone = 0;
inline constexpr int kNotProcessed = 1;  // not processed, or no data
inline constexpr int kUsage = 2;
inline constexpr int kNoReader = 3;  // no reader running, or it went away
inline constexpr int kBusy = 4;      // the reader is busy, or did not answer in time

// Runs the command line `args` (without the program name).
int RunDdeTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// A second start of the reader: brings the running reader of this user to the
// front and, when `word` (UTF-8) is not empty, looks it up there. The reader
// may still be starting: it is tried for up to `wait`. kDone when the reader
// took the commands; kUsage for a word no command can carry; kNoReader when
// the reader cannot be reached; what went wrong is said on `err`.
int HandOverToRunningReader(std::string_view word, std::chrono::milliseconds wait,
                            std::ostream& err);

}  // namespace veltrix::dde
