/*
 * Checks how the program's start-up choices are made from its arguments, its environment and what
 * exists on disk. Most tests pass the environment and the file system in as functions, so each row
 * of a table decides what is set and what exists; two tests work on real temporary directories
 * instead. The usual path is ResolveStartup, which fills a StartupResult, then FindDataDirectory,
 * which updates that same result in place, and last MissingDataDirectoryMessage, which turns it
 * into text for the user. FindDataDirectory therefore needs a result that has already been
 * resolved with the same environment.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace veltrix::app {
namespace {

// The returned function owns its copy of the map, so it stays valid after the argument is gone. A
// name that is not in the map gives nullopt, while a name set to "" gives an empty string; the
// display and temporary directory tests depend on that difference.
Environment environmentOf(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Startup, ResolvesTheCommandLine) {
  // Names match exactly as typed: "dict" is in the set but "dict/" is not, which is why the row
  // with the trailing slash expects a missing directory although both rows resolve to "dict/".
  const std::set<std::string> existing = {"/usr/share/veltrix", "/M", "dict", "d1", "d2", "data"};
  const PathExists exists = [&existing](const std::string& p) { return existing.count(p) > 0; };
  // The last three fields have defaults so that a row can stop after the two switches. The rows
  // fix how an argument is read: "/data/dict" is a path even when absent, because of its second
  // slash, whereas "/datadict" is taken as a switch unless it exists. Only the first letter of a
  // switch counts, so "/8x" acts as "/8", and of several words the first is kept.
  struct Case {
    std::vector<std::string> args;
    const char* dataDirectory;
    bool eightBit;
    bool minimize;
    bool missing = false;
    const char* word = "";
    bool newInstance = false;
  } cases[] = {
      {{"veltrix"}, "/opt/veltrix/", false, false},
      {{"veltrix", "/data/dict"}, "/data/dict/", false, false, true},  // a path, though absent
      {{"veltrix", "/datadict"}, "/opt/veltrix/", false, false},       // not a path: a switch
      {{"veltrix", "dict"}, "dict/", false, false},
      {{"veltrix", "dict/"}, "dict/", false, false, true},
      {{"veltrix", "/m", "d1", "d2"}, "d1/", false, true},
      {{"veltrix", "/8"}, "/opt/veltrix/", true, false},
      {{"veltrix", "/8x"}, "/opt/veltrix/", true, false},
      {{"veltrix", "/x", "/"}, "/opt/veltrix/", false, false},
      {{"veltrix", "-8", "-M"}, "/opt/veltrix/", true, true},
      {{"veltrix", "-m", "-x", "-"}, "/opt/veltrix/", false, true},
      {{"veltrix", "/usr/share/veltrix", "/8"}, "/usr/share/veltrix/", true, false},
      {{"veltrix", "/M"}, "/M/", false, false},  // an existing path wins over the switch
      {{"veltrix", "", "d1"}, "d1/", false, false},
      // A bare argument that names nothing is a word; a path stays a directory.
      {{"veltrix", "whale"}, "/opt/veltrix/", false, false, false, "whale"},
      {{"veltrix", "data", "whale", "sea cow"}, "data/", false, false, false, "whale"},
      {{"veltrix", "whale", "./gone"}, "./gone/", false, false, true, "whale"},
      {{"veltrix", "/8", "sea cow", "--new-instance"}, "/opt/veltrix/", true, false, false,
       "sea cow", true},
      {{"veltrix", "--new-instance"}, "/opt/veltrix/", false, false, false, "", true},
  };
  for (const Case& c : cases) {
    std::string trace;
    // The brackets keep an empty argument visible in a failure: {"veltrix", "", "d1"} prints as
    // [veltrix][][d1].
    for (const std::string& a : c.args) trace += "[" + a + "]";
    SCOPED_TRACE(trace);
    const StartupResult r =
        ResolveStartup(c.args, "/opt/veltrix/veltrix", exists, environmentOf({}));
    EXPECT_EQ(r.dataDirectory, c.dataDirectory);
    EXPECT_EQ(r.programDirectory, "/opt/veltrix/");
    EXPECT_EQ(r.EightBitSound, c.eightBit);
    EXPECT_EQ(r.MinimizeOnExit, c.minimize);
    EXPECT_EQ(r.dataDirectoryMissing, c.missing);
    // For a directory given on the command line, the message and the flag must agree: there is
    // text exactly when the directory is missing.
    EXPECT_EQ(MissingDataDirectoryMessage(r).has_value(), c.missing);
    EXPECT_EQ(r.lookupWord, c.word);
    EXPECT_EQ(r.newInstance, c.newInstance);
  }
  // A program path without a slash means the current directory, and one directly under the root
  // keeps the root's slash instead of becoming empty.
  EXPECT_EQ(ProgramDirectory("veltrix"), "./");
  EXPECT_EQ(ProgramDirectory("/veltrix"), "/");
}

TEST(Startup, KnowsWhetherQtHasADisplayToOpen) {
  // An empty DISPLAY counts as unset, and a session type of "x11" is not enough without it, while
  // "wayland" is enough alone. Options count with one dash or two, but a bare "platform" is an
  // ordinary argument.
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool display;
  } cases[] = {
      {{"veltrix"}, {}, false},
      {{"veltrix"}, {{"DISPLAY", ""}, {"XDG_SESSION_TYPE", "x11"}}, false},
      {{"veltrix", "whale"}, {{"DISPLAY", ":3"}}, true},
      {{"veltrix"}, {{"WAYLAND_DISPLAY", "wayland-1"}}, true},
      {{"veltrix"}, {{"XDG_SESSION_TYPE", "wayland"}}, true},
      {{"veltrix"}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{"veltrix", "-platform", "offscreen"}, {}, true},
      {{"veltrix", "--display", ":2"}, {}, true},
      {{"veltrix", "platform"}, {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DisplayNamed(c.args, environmentOf(c.env)), c.display) << c.args.back();
}

TEST(Startup, FindsTheFirstUnknownOption) {
  // A nullopt means that every argument is accepted. "/x" passes where "-x" is reported, and "-8x"
  // passes like "-8". A Qt option that takes a value uses up the next argument, so "-x.qss" after
  // "--stylesheet" is not examined as an option, but "-platformx" after a complete "-platform xcb"
  // is.
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> unknown;
  } cases[] = {
      {{"veltrix"}, std::nullopt},
      {{"veltrix", "-8", "-m", "-M", "-8x", "/x", "dict"}, std::nullopt},
      {{"veltrix", "--new-instance", "whale"}, std::nullopt},
      {{"veltrix", "--new-instances"}, "--new-instances"},
      {{"veltrix", "--foo"}, "--foo"},
      {{"veltrix", "-8", "-x", "--bar"}, "-x"},
      {{"veltrix", "-"}, "-"},
      {{"veltrix", "--", "-m"}, "--"},
      {{"veltrix", "dict", "--new"}, "--new"},
      // Qt's own options and their values are Qt's.
      {{"veltrix", "-platform", "offscreen", "--display", ":1", "-reverse", "whale"},
       std::nullopt},
      {{"veltrix", "-style=fusion", "--stylesheet", "-x.qss", "-qmljsdebugger=port:1"},
       std::nullopt},
      {{"veltrix", "-platform", "xcb", "-platformx"}, "-platformx"},
      {{"veltrix", "---platform", "xcb"}, "---platform"},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstUnknownOption(c.args), c.unknown) << c.args.back();
}

TEST(Startup, NamesADataDirectoryThatDoesNotExist) {
  // With nothing on disk, the argument is still read as a directory because it has a second slash,
  // and the message shows it with the trailing slash that resolving adds.
  const PathExists nothing = [](const std::string&) { return false; };
  const StartupResult r = ResolveStartup({"veltrix", "/srv/dictonary"}, "/opt/veltrix/veltrix",
                                         nothing, environmentOf({}));
  EXPECT_EQ(MissingDataDirectoryMessage(r), "Could not find the data directory '/srv/dictonary/'.");
}

// A file system of a few paths: `files` exist, and each directory's
// subdirectories are listed from them.
struct FakeDisk {
  // Full paths of files only; a directory exists just because some file lies below it, so an empty
  // directory cannot be expressed.
  std::set<std::string> files;
  // The returned function points back at this object, so the FakeDisk must outlive it. The path
  // asked for must not be empty, since its last character is read.
  PathExists exists() const {
    return [this](const std::string& p) {
      // The slash is added before the prefix is compared so that only whole path components match:
      // "/opt/a" exists through "/opt/a/veltrix/b/vurel.qvn", but would not through
      // "/opt/ab/file".
      for (const std::string& f : files)
        if (f == p || f.rfind(p + (p.back() == '/' ? "" : "/"), 0) == 0) return true;
      return false;
    };
  }
  // The directory must end in a slash; without it the next slash is found at once and the name
  // comes out empty. This function too is valid only while the FakeDisk lives.
  ListSubdirectories subdirectories() const {
    return [this](const std::string& directory) {
      // A set gives each name once, however many files lie below it, and in sorted order.
      std::set<std::string> names;
      for (const std::string& f : files) {
        if (f.rfind(directory, 0) != 0) continue;
        // For "/opt/a/veltrix/" and the file "/opt/a/veltrix/b/vurel.qvn" this finds the slash
        // after "b", giving "b". A file directly in the directory has no further slash and is
        // passed over.
        const std::size_t slash = f.find('/', directory.size());
        if (slash != std::string::npos)
          names.insert(f.substr(directory.size(), slash - directory.size()));
      }
      return std::vector<std::string>(names.begin(), names.end());
    };
  }
};

// The rows pin the order of preference. The program's own directory wins with either kind of
// dictionary; after that a main dictionary (vurel.qvn) in any place beats a children's one
// (child.qvn), even one in an earlier place. Among equals the earlier place wins, and within a
// place the first name.
TEST(Startup, FindsInstalledDataWhenNoneIsNamed) {
  // The list mixes an absolute path, a relative one and one that already ends in a slash; the
  // expected "/usr/share/veltrix/gcide/" shows that the slash is not doubled.
  const std::map<std::string, std::string> xdg = {{"HOME", "/home/u"},
                                                  {"XDG_DATA_DIRS", "/opt/a:relative:/usr/share/"}};
  struct Case {
    const char* name;
    std::set<std::string> files;
    std::map<std::string, std::string> env;
    const char* dataDirectory;
  } cases[] = {
      {"the installed main dictionary",
       {"/usr/share/veltrix/gcide/vurel.qvn"},
       xdg,
       "/usr/share/veltrix/gcide/"},
      {"a main dictionary beats an earlier children's one",
       {"/home/u/.local/share/veltrix/kids/child.qvn", "/usr/share/veltrix/gcide/vurel.qvn"},
       xdg,
       "/usr/share/veltrix/gcide/"},
      {"only a children's dictionary",
       {"/opt/a/veltrix/children/child.qvn", "/opt/a/veltrix/empty/readme"},
       xdg,
       "/opt/a/veltrix/children/"},
      {"the user's data before the system's",
       {"/home/u/.local/share/veltrix/mine/vurel.qvn", "/usr/share/veltrix/gcide/vurel.qvn"},
       xdg,
       "/home/u/.local/share/veltrix/mine/"},
      {"subdirectories in name order",
       {"/opt/a/veltrix/b/vurel.qvn", "/opt/a/veltrix/a/vurel.qvn"},
       xdg,
       "/opt/a/veltrix/a/"},
      {"XDG_DATA_HOME replaces ~/.local/share",
       {"/home/u/.local/share/veltrix/x/vurel.qvn", "/xdg/veltrix/y/vurel.qvn"},
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/xdg"}},
       "/xdg/veltrix/y/"},
      {"a relative XDG_DATA_HOME is ignored",
       {"/home/u/.local/share/veltrix/x/vurel.qvn"},
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "xdg"}},
       "/home/u/.local/share/veltrix/x/"},
      {"default XDG_DATA_DIRS",
       {"/usr/local/share/veltrix/gcide/vurel.qvn"},
       {},
       "/usr/local/share/veltrix/gcide/"},
      {"the tree the program is installed in",
       {"/opt/veltrix/share/veltrix/gcide/vurel.qvn"},
       xdg,
       "/opt/veltrix/share/veltrix/gcide/"},
      {"the program's own directory first, even a children's one",
       {"/opt/veltrix/bin/child.qvn", "/usr/share/veltrix/gcide/vurel.qvn"},
       xdg,
       "/opt/veltrix/bin/"},
      {"VELTRIX_DATA before the search",
       {"/srv/dict/vurel.qvn", "/usr/share/veltrix/gcide/vurel.qvn"},
       {{"VELTRIX_DATA", "/srv/dict"}},
       "/srv/dict/"},
      {"nothing found: the program's directory",
       {"/usr/share/veltrix/gcide/readme"},
       xdg,
       "/opt/veltrix/bin/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisk disk{c.files};
    StartupResult r = ResolveStartup({"veltrix"}, "/opt/veltrix/bin/veltrix", disk.exists(),
                                     environmentOf(c.env));
    FindDataDirectory(r, environmentOf(c.env), disk.exists(), disk.subdirectories());
    EXPECT_EQ(r.dataDirectory, c.dataDirectory);
    // This holds for the last row too, where nothing is found: the flag stays false when a search
    // fails and the program's directory is used instead.
    EXPECT_FALSE(r.dataDirectoryMissing);
  }
}

TEST(Startup, ANamedDataDirectoryIsNotSearchedFor) {
  // The disk holds a dictionary that a search would find, so the expected results can only come
  // from not searching.
  FakeDisk disk{{"/usr/share/veltrix/gcide/vurel.qvn"}};
  const Environment env = environmentOf({{"VELTRIX_DATA", "/srv/gone"}});
  StartupResult r =
      ResolveStartup({"veltrix", "/srv/dict"}, "/opt/veltrix/bin/veltrix", disk.exists(), env);
  FindDataDirectory(r, env, disk.exists(), disk.subdirectories());
  EXPECT_EQ(r.dataDirectory, "/srv/dict/");
  EXPECT_EQ(MissingDataDirectoryMessage(r), "Could not find the data directory '/srv/dict/'.");

  // Without an argument VELTRIX_DATA takes over. It names an absent directory, and that is
  // reported rather than replaced by the installed data.
  r = ResolveStartup({"veltrix"}, "/opt/veltrix/bin/veltrix", disk.exists(), env);
  FindDataDirectory(r, env, disk.exists(), disk.subdirectories());
  EXPECT_EQ(r.dataDirectory, "/srv/gone/");
  EXPECT_EQ(MissingDataDirectoryMessage(r), "Could not find the data directory '/srv/gone/'.");
}

TEST(Startup, SaysWhenTheNamedDataDirectoryIsNoDirectory) {
  veltrix::testing::TempDir temp{"veltrix-startup"};
  // The temporary stream is closed at the end of the statement, so the file is on disk before the
  // cases look at it.
  std::ofstream(temp.path() / "file") << "x";
  struct Case {
    std::string named;
    std::optional<std::string> message;
  };
  // Something that exists but is no directory is named as given, while an absent path gets a
  // trailing slash. The temporary directory holds no dictionary, yet gives no message: being a
  // directory is enough here.
  const Case cases[] = {
      {temp.path().string(), std::nullopt},
      {"/dev/zero", "The data directory '/dev/zero' is not a directory."},
      {temp.file("file"), "The data directory '" + temp.file("file") + "' is not a directory."},
      {temp.file("gone"), "Could not find the data directory '" + temp.file("gone") + "/'."},
  };
  for (const Case& c : cases) {
    const StartupResult byEnvironment = ResolveStartupOnDisk(
        {"veltrix"}, "/opt/veltrix/bin/veltrix", environmentOf({{"VELTRIX_DATA", c.named}}));
    EXPECT_EQ(MissingDataDirectoryMessage(byEnvironment), c.message) << c.named;
    const StartupResult byArgument =
        ResolveStartupOnDisk({"veltrix", c.named}, "/opt/veltrix/bin/veltrix", environmentOf({}));
    EXPECT_EQ(MissingDataDirectoryMessage(byArgument), c.message) << c.named;
  }
}

TEST(Startup, FindsADictionaryAmongThousandsOfOtherDirectoriesAndChoosesByName) {
  namespace fs = std::filesystem;
  veltrix::testing::TempDir temp{"veltrix-startup"};
  // The search adds "veltrix" to XDG_DATA_HOME, so the dictionaries must sit one level below the
  // temporary directory.
  const fs::path place = temp.path() / "veltrix";
  fs::create_directories(place);
  // More directories than a search that stops early would read, made in an
  // order readdir is unlikely to keep: the later name first.
  for (const char* name : {"main-b", "main-a", "kids"}) fs::create_directory(place / name);
  std::ofstream(place / "main-b" / "vurel.qvn") << "x";
  std::ofstream(place / "main-a" / "vurel.qvn") << "x";
  std::ofstream(place / "kids" / "child.qvn") << "x";
  for (int i = 0; i < 5000; ++i) fs::create_directory(place / ("other" + std::to_string(i)));
  std::ofstream(place / "a-file") << "x";
  fs::create_directory_symlink(place / "main-a", place / "zlink");

  const std::vector<std::string> names = SubdirectoriesOnDisk(place.string() + "/");
  // The three named directories, the 5000 others and the link to a directory make 5004; the plain
  // file is not counted.
  EXPECT_EQ(names.size(), 5004u);
  // Sorted order is also what the two binary searches below need to give a meaningful answer.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "zlink"));
  EXPECT_FALSE(std::binary_search(names.begin(), names.end(), "a-file"));

  // The paths that do not exist keep data installed on the machine running the test out of the
  // search.
  const Environment env = environmentOf(
      {{"XDG_DATA_HOME", temp.path().string()}, {"XDG_DATA_DIRS", "/nonexistent"}});
  StartupResult r = ResolveStartup({"veltrix"}, "/nonexistent/bin/veltrix", PathExistsOnDisk, env);
  FindDataDirectory(r, env, PathExistsOnDisk, SubdirectoriesOnDisk);
  // "kids" sorts before "main-a" but holds only a children's dictionary; "main-b" and "zlink" lead
  // to main ones but sort later.
  EXPECT_EQ(r.dataDirectory, place.string() + "/main-a/");
}

TEST(Startup, NamesThePlacesItLookedInWhenItFindsNoData) {
  FakeDisk disk{{"/usr/share/veltrix/notes.txt"}};
  // "/usr/share" is listed twice, with and without a slash, and must appear only once in the
  // message.
  const Environment env =
      environmentOf({{"HOME", "/home/u"}, {"XDG_DATA_DIRS", "/usr/share:/usr/share/:/opt/a"}});
  StartupResult r =
      ResolveStartup({"veltrix", "/8"}, "/opt/veltrix/bin/veltrix", disk.exists(), env);
  FindDataDirectory(r, env, disk.exists(), disk.subdirectories());
  EXPECT_EQ(r.dataDirectory, "/opt/veltrix/bin/");
  // A failed search changes only what concerns the data directory; the switch from the command
  // line survives.
  EXPECT_TRUE(r.EightBitSound);
  EXPECT_EQ(MissingDataDirectoryMessage(r),
            "Could not find the data directory. Looked in: '/opt/veltrix/bin/', "
            "'/home/u/.local/share/veltrix/', '/usr/share/veltrix/', '/opt/a/veltrix/', "
            "'/opt/veltrix/share/veltrix/'.");
  // The search alone reports no choice at all; falling back to the program's directory is left to
  // FindDataDirectory.
  const DataSearch search =
      SearchDataDirectories("/opt/veltrix/bin/", env, disk.exists(), disk.subdirectories());
  EXPECT_TRUE(search.found.empty());
  EXPECT_FALSE(search.chosen.has_value());
}

TEST(Startup, ChoosesTheTemporaryDirectory) {
  // TEMP goes before TMPDIR, an empty TEMP is skipped as if unset, and "/tmp/" is the last resort.
  // The result ends in exactly one slash whether or not the variable has one.
  struct Case {
    std::map<std::string, std::string> env;
    const char* expected;
  } cases[] = {
      {{{"TEMP", "/var/tmp"}}, "/var/tmp/"},
      {{{"TEMP", "/var/tmp/"}, {"TMPDIR", "/other"}}, "/var/tmp/"},
      {{{"TEMP", ""}, {"TMPDIR", "/run/user/1000"}}, "/run/user/1000/"},
      {{{"TMPDIR", "/scratch/"}}, "/scratch/"},
      {{}, "/tmp/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(TemporaryDirectory(environmentOf(c.env)), c.expected);
  }
}

TEST(Startup, HandsOutTheDataDirectoryOnlyWhenItFits) {
  StartupResult r;
  r.dataDirectory = "/usr/share/veltrix/";
  // Stores the result for the whole program; the GetDataDirectory calls below take no
  // StartupResult and read what was stored here.
  ApplyStartup(r);
  EXPECT_EQ(GetDataDirectory(), "/usr/share/veltrix/");
  char buffer[24];
  // The filler makes a write past the given size visible. The path has 19 characters, so with its
  // terminator it needs exactly 20, leaving buffer[20] untouched.
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  ASSERT_TRUE(GetDataDirectory(buffer, 20));
  EXPECT_STREQ(buffer, "/usr/share/veltrix/");
  EXPECT_EQ(buffer[19], '\0');
  EXPECT_EQ(buffer[20], 'x') << "nothing is written past size characters";
  // One character too few: the call fails and leaves an empty string rather than a shortened path
  // that could name another directory.
  EXPECT_FALSE(GetDataDirectory(buffer, 19));
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_FALSE(OwnProgramPath().empty());
}

}  // namespace
}  // namespace veltrix::app
