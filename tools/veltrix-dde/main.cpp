// veltrix-dde: scripts the running reader through its DDE service.

#include <iostream>
#include <string>
#include <vector>

#include "tools/veltrix-dde/dde_tool.h"
#include "veltrix/version.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Recognised only when it is the sole argument.
  if (args.size() == 1 && args[0] == "--version") {
    veltrix::PrintVersion("veltrix-dde");
    return 0;
  }
  const int code = veltrix::dde::RunDdeTool(args, std::cout, std::cerr);
  // Flushing first brings a late write failure into the stream's state, so output that was lost
  // turns kDone into kNotProcessed.
  std::cout.flush();
  return std::cout ? code : veltrix::dde::kNotProcessed;
}
