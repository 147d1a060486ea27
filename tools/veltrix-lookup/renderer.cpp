/*
 * Builds the list of places where the drawing program may be and replaces the running process with
 * the first one that starts. RendererCandidates makes the list, and ExecRenderer tries it in
 * order, with RendererArguments building the command line for each try. A successful exec never
 * comes back, so buffered output must be flushed before ExecRenderer is called, as main() does.
 */
#include "tools/veltrix-lookup/renderer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/startup.h"

namespace veltrix::tools {

std::vector<std::string> RendererCandidates(const std::string& programPath,
                                            const std::string& libexecFromBin,
                                            const std::string& installedLibexec) {
  namespace fs = std::filesystem;
  std::vector<fs::path> places;
  // A bare name says nothing of where the program is: the current directory
  // is no place to run a program from.
  if (programPath.find('/') != std::string::npos) {
    const fs::path programDirectory(app::ProgramDirectory(programPath));
    places.push_back(programDirectory);
    if (!libexecFromBin.empty()) places.push_back(programDirectory / libexecFromBin);
  }
  if (!installedLibexec.empty()) places.push_back(installedLibexec);
  std::vector<std::string> candidates;
  std::vector<fs::path> seen;
  for (const fs::path& place : places) {
    // The comparison is purely textual: "/opt/bin/../libexec/veltrix" becomes
    // "/opt/libexec/veltrix" and so matches an installed place spelled that way, but symbolic
    // links are not followed.
    const fs::path normal = (place / kRendererName).lexically_normal();
    if (std::find(seen.begin(), seen.end(), normal) != seen.end()) continue;
    seen.push_back(normal);
    candidates.push_back(normal.string());
  }
  return candidates;
}

std::vector<std::string> RendererArguments(const std::string& renderer,
                                           const std::string& programPath,
                                           const std::vector<std::string>& args) {
  // The option and path must come first: the renderer's main() looks for them only at the front
  // and strips both before the command is parsed.
  std::vector<std::string> argv{renderer, kRendererCallerOption, programPath};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::string ExecRenderer(const std::vector<std::string>& candidates, const std::string& programPath,
                         const std::vector<std::string>& args) {
  std::string failure;
  for (const std::string& candidate : candidates) {
    const std::vector<std::string> arguments = RendererArguments(candidate, programPath, args);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // These pointers borrow from `arguments`, which must stay alive and unchanged until execv; the
    // list must end with a null pointer.
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(candidate.c_str(), argv.data());
    // Still here: this one cannot be started. A missing one is normal (the
    // places are tried in turn); any other reason is worth telling.
    const int error = errno;
    // The first such reason is kept while later candidates still get their turn.
    if (error != ENOENT && error != ENOTDIR && failure.empty())
      failure = "'" + candidate + "' cannot be started: " + std::strerror(error);
  }
  if (!failure.empty()) return failure;
  if (candidates.empty())
    return std::string("drawing an entry needs ") + kRendererName +
           ", and this program cannot tell where it is itself";
  std::string places;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Three candidates read "'a', 'b' or 'c'".
    if (i > 0) places += i + 1 == candidates.size() ? " or " : ", ";
    places += "'" + candidates[i] + "'";
  }
  return std::string("drawing an entry needs ") + kRendererName + ", which is not at " + places;
}

}  // namespace veltrix::tools
