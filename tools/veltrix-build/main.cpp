// veltrix-build: the dictionary compiler.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "storage/result.h"
#include "tools/veltrix-build/check.h"
#include "tools/veltrix-build/compiler.h"
#include "tools/veltrix-build/dictionaries.h"
#include "veltrix/version.h"
#ifdef VELTRIX_WITH_PICTURES
#include "tools/veltrix-build/pictures.h"
#endif

namespace {

using namespace veltrix::build;

// Usage prints this whole text, to stderr after a mistake and to stdout for --help. The option
// loop in main does not read it, so a new option, default or range has to be changed in both
// places.
constexpr const char* kUsage =
    "usage: veltrix-build SOURCE... -o DATADIR [--children] [--level N]\n"
    "       veltrix-build --from-dictd INDEX DICT[.dz] -o DATADIR [--level N]\n"
    "       veltrix-build --check DATADIR\n"
    "       veltrix-build --lint DATADIR\n"
    "       veltrix-build --system-cache [DIR]\n"
    "\n"
    "Compiles dictionary sources (our own source format, see README) or a dictd\n"
    "database into a complete data directory for the reader, then checks it.\n"
    "\n"
    "  -o DATADIR        the data directory to write; an existing one is replaced\n"
    "                    when it is empty or a data directory\n"
    "  --force           replace DATADIR even when it is some other directory\n"
    "  --children        a children's dictionary: child.qvn, pictures, recordings\n"
    "  --level N         compression level of the entry documents, 1-9 (default 6)\n"
    "  --no-media        leave out fonts, background picture and recordings\n"
    "  --from-dictd      import a dictd database (for example Debian's dict-gcide)\n"
    "  --check DATADIR   validate an existing data directory\n"
    "  --lint DATADIR    count the source markup left in its entry text, by kind\n"
    "  --system-cache [DIR]\n"
    "                    compile every installed dictd database (under dictd/ of\n"
    "                    $XDG_DATA_HOME and each $XDG_DATA_DIRS entry) that has no\n"
    "                    current cache into DIR/NAME/ (default /var/cache/veltrix),\n"
    "                    for every user; what the package's trigger runs\n"
    "  --version         the version and the licence\n"
    "\n"
    "The recordings (the pronunciation key's sounds and, in a children's dictionary,\n"
    "each entry's) are spoken by espeak-ng; without it the data directory is built\n"
    "without them. $VELTRIX_FONT_DIR names another directory of the fonts.\n";

// Paths and words from outside, safe for the terminal.
std::string Shown(const std::string& text) {
  // The result is a new string. Callers that pass Shown(...).c_str() to printf rely on that
  // temporary living until the end of the full expression, so the pointer must not be kept for a
  // later statement.
  return veltrix::storage::EscapeControlBytes(text);
}

// Returns 2 whether or not there is a problem, so that main can write `return Usage("...")`; 2
// marks a misused command line, while work that failed gives 1. For --help main ignores this value
// and returns 0. The problem text is escaped because it may quote an argument, as the
// unknown-option message does.
int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "veltrix-build: %s\n\n", Shown(problem).c_str());
  std::fputs(kUsage, problem != nullptr ? stderr : stdout);
  return 2;
}

// Serves both --check and the last step of a build, so its result is the exit status of either.
// Notes go to stdout and problems to stderr, which lets a caller separate them; the notes are
// printed even when the check fails.
int RunCheck(const std::string& directory) {
  const CheckReport report = CheckDataDirectory(directory);
  for (const std::string& note : report.notes) std::printf("%s\n", Shown(note).c_str());
  for (const std::string& problem : report.problems)
    std::fprintf(stderr, "%s\n", Shown(problem).c_str());
  if (!report.ok()) {
    std::fprintf(stderr, "veltrix-build: %s: %zu problem(s)\n", Shown(directory).c_str(),
                 report.problems.size());
    return 1;
  }
  std::printf("%s: ok\n", Shown(directory).c_str());
  return 0;
}

// Takes `root` by value because it is completed here: an empty one becomes the default, and a
// missing final slash is added, so "/tmp/cache" becomes "/tmp/cache/".
int RunSystemCache(std::string root) {
  // Has to come before the slash test, since back() on an empty string is undefined.
  if (root.empty()) root = kSystemCacheRoot;
  if (root.back() != '/') root += '/';
  int failed = 0;
  for (const DictdSource& source : FindDictdDatabases(veltrix::app::ProcessEnvironment())) {
    const Compiled compiled = CompileInto(source, root);
    if (!compiled.status.ok()) {
      std::fprintf(stderr, "veltrix-build: %s\n", Shown(compiled.status.message()).c_str());
      // A database that fails does not keep the others from being compiled; the count only decides
      // the exit status. With three databases and one failure the other two are still handled and
      // the result is 1. Finding no database at all gives 0.
      ++failed;
      continue;
    }
    std::printf("%s: %s %s\n", Shown(source.name).c_str(), compiled.built ? "compiled" : "current",
                Shown(compiled.dataDirectory).c_str());
  }
  return failed == 0 ? 0 : 1;
}

int RunLint(const std::string& directory) {
  const LintReport report = LintDataDirectory(directory);
  for (const std::string& problem : report.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  std::uint64_t total = 0;
  // `k` is the index into both counts and examples and also the value cast to Leftover, so the
  // enumerators have to run from 0 to kLeftoverKinds - 1 without gaps. A kind with no finds is
  // still printed, with a count of 0.
  for (int k = 0; k < kLeftoverKinds; ++k) {
    total += report.counts[k];
    std::printf("%s: %llu\n", LeftoverName(static_cast<Leftover>(k)),
                static_cast<unsigned long long>(report.counts[k]));
    for (const std::string& example : report.examples[k]) std::printf("  %s\n", example.c_str());
  }
  std::printf("%s: %llu entries, %llu leftovers\n", directory.c_str(),
              static_cast<unsigned long long>(report.entries),
              static_cast<unsigned long long>(total));
  // Leftover markup counts as failure just as a problem does: one leftover in an otherwise
  // readable directory gives 1.
  return total == 0 && report.problems.empty() ? 0 : 1;
}

}  // namespace

// Arguments are read from left to right, and --help, --version or a bad argument ends the run at
// the point where it stands. Only after the loop is one mode chosen: system cache, check, lint or
// build. A build loads its source into a SourceDocument, hands that to BuildDataDirectory and then
// checks the directory it wrote.
int main(int argc, char** argv) {
  std::vector<std::string> sources;
  std::string output, checkDir, lintDir, dictdIndex, dictdData, systemCache;
  // A flag of its own is needed because DIR is optional: an empty systemCache is a valid request
  // for the default root. The other modes use their non-empty string as the sign that they were
  // asked for.
  bool systemCacheWanted = false;
  BuildOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves the loop's own `i` on, so the value is not read again as an option. At the end of the
    // arguments it returns null and leaves `i` alone. A value is taken as it stands, even when it
    // begins with '-'.
    const auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "-h" || arg == "--help") {
      Usage(nullptr);
      return 0;
    } else if (arg == "--version") {
      veltrix::PrintVersion("veltrix-build");
      return 0;
    } else if (arg == "-o") {
      const char* v = next();
      if (v == nullptr) return Usage("-o needs a directory");
      output = v;
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg == "--children") {
      options.children = true;
    } else if (arg == "--no-media") {
      options.withMedia = false;
    } else if (arg == "--level") {
      const char* v = next();
      char* end = nullptr;
      const long level = v ? std::strtol(v, &end, 10) : 0;
      // The null test must come first, because `end` is still null when there is no value. "6x"
      // fails since `end` stops at the 'x'; an empty value or a word yields 0 and falls below the
      // range.
      if (v == nullptr || *end != '\0' || level < 1 || level > 9)
        return Usage("--level needs 1 to 9");
      options.level = static_cast<int>(level);
    } else if (arg == "--check") {
      const char* v = next();
      if (v == nullptr) return Usage("--check needs a directory");
      checkDir = v;
    } else if (arg == "--lint") {
      const char* v = next();
      if (v == nullptr) return Usage("--lint needs a directory");
      lintDir = v;
    } else if (arg == "--system-cache") {
      systemCacheWanted = true;
      // The next argument is taken as DIR unless it looks like an option, so a bare --system-cache
      // may also be followed by another option.
      if (i + 1 < argc && argv[i + 1][0] != '-') systemCache = argv[++i];
    } else if (arg == "--from-dictd") {
      const char* a = next();
      const char* b = next();
      if (a == nullptr || b == nullptr) return Usage("--from-dictd needs INDEX and DICT");
      dictdIndex = a;
      dictdData = b;
    } else if (!arg.empty() && arg[0] == '-') {
      // A lone "-" ends here too; it is not taken as a source. The joined string lives until Usage
      // has returned.
      return Usage(("unknown option " + arg).c_str());
    } else {
      sources.push_back(arg);
    }
  }
  if (systemCacheWanted) {
    if (!sources.empty() || !output.empty() || !dictdIndex.empty() || !checkDir.empty() ||
        !lintDir.empty())
      return Usage("--system-cache stands alone");
    return RunSystemCache(systemCache);
  }
  if (!checkDir.empty()) {
    if (!sources.empty() || !output.empty() || !dictdIndex.empty())
      return Usage("--check stands alone");
    return RunCheck(checkDir);
  }
  if (!lintDir.empty()) {
    if (!sources.empty() || !output.empty() || !dictdIndex.empty())
      return Usage("--lint stands alone");
    return RunLint(lintDir);
  }
  // An empty argument to -o also ends here, because the string itself records whether the option
  // was given.
  if (output.empty()) return Usage("no -o DATADIR given");
  // The two tests are equal both when neither kind of input was given and when both were; exactly
  // one kind passes.
  if (sources.empty() == dictdIndex.empty())
    return Usage("give either SOURCE files or --from-dictd");

  options.outputDirectory = output;
  options.fontDirectories = FontDirectories();
#ifdef VELTRIX_WITH_PICTURES
  // Without this build option loadPicture stays unset, and WritePictures reports an error at the
  // first entry that needs a picture.
  options.loadPicture = PngFileToDib;
#endif
  SourceDocument document;
  std::string error;
  DictdHeadwordCounts keys;
  // Only one loader runs, and only LoadDictd receives `keys`, which is why the counts below are
  // printed for a dictd import alone.
  const bool loaded = dictdIndex.empty() ? LoadSources(sources, document, error)
                                         : LoadDictd(dictdIndex, dictdData, document, error, &keys);
  if (!loaded) {
    std::fprintf(stderr, "veltrix-build: %s\n", Shown(error).c_str());
    return 1;
  }
  if (!dictdIndex.empty()) {
    // Casts for %llu, since std::uint64_t is unsigned long on some platforms and unsigned long
    // long on others.
    const auto n = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf(
        "%s: %llu index keys: %llu database information, %llu headwords proper, %llu alternate"
        " spellings, %llu inflections, %llu phrases, %llu words the text names, %llu dropped as"
        " another entry's headword, %llu dropped as named nowhere in their entry, %llu kept as an"
        " entry's only way in; %llu plain spellings kept beside real letters; %llu definitions"
        " without a headword joined to the entry before; %llu keys without a word skipped\n",
        dictdIndex.c_str(), n(keys.keys), n(keys.information), n(keys.ownForms), n(keys.alternates),
        n(keys.inflections), n(keys.phrases), n(keys.mentions), n(keys.dropped), n(keys.unmatched),
        n(keys.sole), n(keys.plainSpellings), n(keys.fragments), n(keys.skippedKeys));
  }
  BuildSummary summary;
  // The document is moved away here, so whatever is reported afterwards has to come from `summary`
  // or `keys`.
  if (!BuildDataDirectory(std::move(document), options, summary, error)) {
    std::fprintf(stderr, "veltrix-build: %s\n", Shown(error).c_str());
    return 1;
  }
  // Missing recordings are only reported; they do not change the exit status here.
  if (!summary.recordingsLeftOut.empty())
    std::fprintf(stderr, "veltrix-build: no recordings: %s\n",
                 Shown(summary.recordingsLeftOut).c_str());
  for (const std::string& leftover : summary.removedLeftovers)
    std::printf("removed %s, left by an earlier build that was stopped\n", Shown(leftover).c_str());
  std::printf(
      "%s: %llu entries, %llu headwords (%llu numbered homographs, %llu skipped), %llu documents,"
      " %llu occurrence elements, %llu pictures, %llu recordings, %llu characters replaced\n",
      Shown(output).c_str(), static_cast<unsigned long long>(summary.entries),
      static_cast<unsigned long long>(summary.headwords),
      static_cast<unsigned long long>(summary.homographs),
      static_cast<unsigned long long>(summary.skippedHeadwords),
      static_cast<unsigned long long>(summary.documents),
      static_cast<unsigned long long>(summary.occurrenceElements),
      static_cast<unsigned long long>(summary.pictures),
      static_cast<unsigned long long>(summary.recordings),
      static_cast<unsigned long long>(summary.replacedCharacters));
  // The finished directory is read back, so a build that wrote everything still returns 1 when the
  // check finds a problem.
  return RunCheck(output);
}
