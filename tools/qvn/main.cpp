/*
 * Runs one qvn command on the standard streams and turns a failed final flush of standard output
 * into the failure status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/qvn/qvn.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  veltrix::tools::QvnContext context{std::cin, std::cout, std::cerr, nullptr};
  const int code = veltrix::tools::RunQvn(args, context);
  std::cout.flush();
  return std::cout ? code : veltrix::tools::kQvnFailed;
}
