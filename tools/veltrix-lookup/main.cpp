/*
 * Entry point of the command-line lookup: it turns the process's arguments, streams and
 * environment into a LookupContext and lets RunLookup do the work. The build decides whether
 * drawing happens in this process, is handed to the renderer by exec, or is unavailable.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/startup.h"
#include "tools/veltrix-lookup/lookup_tool.h"
#include "tools/veltrix-lookup/renderer.h"
#include "veltrix/version.h"
#if VELTRIX_LOOKUP_PNG
#include "tools/veltrix-lookup/png_render.h"
#endif

// One main for both programs: veltrix-lookup (no Qt; a command that draws is
// handed over) and, with VELTRIX_LOOKUP_PNG, veltrix-lookup-render, which
// draws and is started by it with the caller's path before the command line.
int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    veltrix::PrintVersion("veltrix-lookup");
    return 0;
  }
  std::string programPath = veltrix::app::OwnProgramPath();
  if (programPath.empty() && argc > 0) programPath = argv[0];
#if VELTRIX_LOOKUP_PNG
  // Given --lookup-program /opt/bin/veltrix-lookup --png, programPath becomes
  // /opt/bin/veltrix-lookup and args keeps only --png. This must come before the context is built,
  // because the context copies the path.
  if (args.size() >= 2 && args[0] == veltrix::tools::kRendererCallerOption) {
    programPath = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
#endif
  veltrix::tools::LookupContext context{std::cout,   std::cerr, veltrix::app::ProcessEnvironment(),
                                        programPath, nullptr,   isatty(STDOUT_FILENO) == 1,
                                        nullptr,     nullptr};
  context.errIsTerminal = isatty(STDERR_FILENO) == 1;
#if VELTRIX_LOOKUP_PNG
  context.renderPng = veltrix::tools::RenderEntryPng;
  context.renderPdf = veltrix::tools::RenderEntryPdf;
#elif defined(VELTRIX_LOOKUP_RENDERER_FROM_BIN)
  context.drawElsewhere = [&programPath, &args] {
    // A successful exec discards this process's memory, and any text still buffered in the streams
    // with it.
    std::cout.flush();
    std::cerr.flush();
    return veltrix::tools::ExecRenderer(
        veltrix::tools::RendererCandidates(programPath, VELTRIX_LOOKUP_RENDERER_FROM_BIN,
                                           VELTRIX_LOOKUP_RENDERER_INSTALLED),
        programPath, args);
  };
#endif
  const int code = veltrix::tools::RunLookup(args, context);
  // Flushed before the stream is tested, so that output which fails only at the final write still
  // turns a successful code into kLookupError.
  std::cout.flush();
  return std::cout ? code : veltrix::tools::kLookupError;
}
