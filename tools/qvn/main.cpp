/*
 * Passes the arguments and standard streams to RunQvn, answering only a lone --version itself.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/qvn/qvn.h"
#include "veltrix/version.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    veltrix::PrintVersion("qvn");
    return 0;
  }
  veltrix::tools::QvnContext context{std::cin, std::cout, std::cerr, nullptr};
  const int code = veltrix::tools::RunQvn(args, context);
  // Buffered output may fail only when flushed; doing it before the test turns lost output into
  // kQvnFailed.
  std::cout.flush();
  return std::cout ? code : veltrix::tools::kQvnFailed;
}
