#pragma once
// The archive tool: create, list, read, add, delete, compact and verify .qvn
// archives. The commands live in a library so tests can run them with their
// own streams; main() only hands over argv and the standard streams.
//
// Every command that changes an archive works on a copy in the archive's own
// directory and renames the copy over the archive only when everything
// succeeded, so an interrupted or failed run leaves the archive as it was.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace veltrix::tools {

// Exit codes of the tool.
enum QvnExit : int {
  kQvnOk = 0,
  kQvnFailed = 1,  // the archive or an item is damaged, or an operation failed
  kQvnUsage = 2,   // bad command line
};

struct QvnContext {
  std::istream& in;   // data for "add ... -"
  std::ostream& out;  // listings and "cat"
  std::ostream& err;  // messages
  // Called once per item while a changed archive is rewritten (tests use it
  // to interrupt a run part-way).
  std::function<void()> progress;
};

// Runs one command; `args` excludes the program name.
int RunQvn(const std::vector<std::string>& args, QvnContext& context);

}  // namespace veltrix::tools
