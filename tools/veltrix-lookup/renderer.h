#pragma once
// The drawing half of veltrix-lookup. The program itself links only the cores
// and zlib, so that printing, searching and completing start without loading
// Qt; a command that draws (--png, --pdf) is handed over to a second program,
// veltrix-lookup-render, which is the same lookup with the typesetting engine
// linked in. The hand-over replaces the process (exec), so the renderer's
// output, messages and exit status are the command's own.
//
// The renderer is started with an argument vector, never through a shell:
//   veltrix-lookup-render --lookup-program PROGRAM ARG...
// PROGRAM is the full path of the veltrix-lookup that handed over (its
// directory and tree are where the data directory is looked for), ARG... the
// command line exactly as it was given.

#include <string>
#include <vector>

namespace veltrix::tools {

inline constexpr const char* kRendererName = "veltrix-lookup-render";
inline constexpr const char* kRendererCallerOption = "--lookup-program";

// Where the renderer is looked for, in order: beside the program; in the
// program's tree, at `libexecFromBin` (the libexec directory relative to the
// bin directory, e.g. "../libexec/veltrix") from the program's directory; in
// `installedLibexec`, the absolute libexec directory of the installation.
// Empty directories are skipped, and so is a place that repeats an earlier one;
// a program path without a '/' (a bare name) gives only the installed place.
std::vector<std::string> RendererCandidates(const std::string& programPath,
                                            const std::string& libexecFromBin,
                                            const std::string& installedLibexec);

// The renderer's argument vector for a command line `args` (without the
// program name) of the program at `programPath`.
std::vector<std::string> RendererArguments(const std::string& renderer,
                                           const std::string& programPath,
                                           const std::vector<std::string>& args);

// Replaces the process with the first candidate that can be executed. Returns
// only when none could be, with the reason for the user.
std::string ExecRenderer(const std::vector<std::string>& candidates, const std::string& programPath,
                         const std::vector<std::string>& args);

}  // namespace veltrix::tools
