#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/startup.h"
#include "tools/veltrix-lookup/lookup_tool.h"
#if VELTRIX_LOOKUP_PNG
#include "tools/veltrix-lookup/png_render.h"
#endif

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string programPath = veltrix::app::OwnProgramPath();
  if (programPath.empty() && argc > 0) programPath = argv[0];
  veltrix::tools::LookupContext context{std::cout,   std::cerr, veltrix::app::ProcessEnvironment(),
                                        programPath, nullptr,   isatty(STDOUT_FILENO) == 1,
                                        nullptr};
#if VELTRIX_LOOKUP_PNG
  context.renderPng = veltrix::tools::RenderEntryPng;
  context.renderPdf = veltrix::tools::RenderEntryPdf;
#endif
  const int code = veltrix::tools::RunLookup(args, context);
  std::cout.flush();
  return std::cout ? code : veltrix::tools::kLookupError;
}
