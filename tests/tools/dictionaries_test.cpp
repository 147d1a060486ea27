// The installed dictionaries: dictd databases found under the XDG data
// directories, their caches compiled on first use and rebuilt when a source
// changes, one build for two programs, and caches we did not write left alone.

#include "tools/veltrix-build/dictionaries.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "search/word_list.h"
#include "storage/data_files.h"
#include "tests/dictd_fixture.h"
#include "tests/temp_dir.h"

namespace veltrix::build {
namespace {

namespace fs = std::filesystem;
using testing::DictdOf;

// Runs the finding, compiling and listing of dictd databases against a scratch tree. Database
// makes a small fixture whose given word varies while Porpoise stays, so the headwords read back
// from a cache tell which version of the source it was built from. Tests write such a fixture
// under the home or system share, look it up through Source and pass the result to EnsureCompiled
// or CompileInto. The environment and the cache roots come from the same scratch path, so they
// must agree on where the user's cache lies. With an empty title the 00-database-short entry is
// left out.
testing::DictdFixture Database(const std::string& title, const std::string& word) {
  testing::DictdDefinitions definitions = {
      {{word}, word + " \\" + word + "\\, n.\n   A word of the tests.\n"},
      {{"Porpoise"}, "Porpoise \\Por\"poise\\, n.\n   A small whale.\n"},
  };
  if (!title.empty())
    definitions.insert(definitions.begin(),
                       {{"00-database-short"}, "00-database-short\n     " + title + "\n"});
  return DictdOf(definitions);
}

class DictionariesTest : public ::testing::Test {
 protected:
  // The dictd directories must exist before a test writes into them, since an ofstream does not
  // create missing directories.
  void SetUp() override {
    ::setenv("VELTRIX_FONT_DIR", VELTRIX_TEST_FONT_DIR, 1);
    fs::create_directories(home() / "dictd");
    fs::create_directories(system() / "dictd");
  }
  fs::path root() const { return m_scratch.path(); }
  fs::path home() const { return root() / "home-share"; }
  fs::path system() const { return root() / "share"; }
  // Stands in for the process environment: a name outside the map reads as unset. The relative
  // entry in XDG_DATA_DIRS is there to be skipped, and DictdPlaces is expected to return only the
  // two absolute places.
  app::Environment environment() const {
    const std::map<std::string, std::string> values = {
        {"XDG_DATA_HOME", home().string()},
        {"XDG_DATA_DIRS", "relative/share:" + system().string()},
        {"XDG_CACHE_HOME", (root() / "cache").string()},
        {"HOME", root().string()},
    };
    // The map is captured by value because the returned function outlives this call.
    return [values](const char* name) -> std::optional<std::string> {
      const auto it = values.find(name);
      if (it == values.end()) return std::nullopt;
      return it->second;
    };
  }
  // Both roots end in a slash because the tests append a name directly, as in roots().user +
  // "words/". The user root has to match XDG_CACHE_HOME above plus "veltrix".
  CacheRoots roots() const {
    return {(root() / "cache" / "veltrix").string() + "/",
            (root() / "system-cache").string() + "/"};
  }
  // Searches the disk afresh on each call, so a test that has rewritten a database should call it
  // again. ASSERT macros need a void function, so a miss is recorded with ADD_FAILURE and an empty
  // source goes back to the caller.
  DictdSource Source(const std::string& name) {
    for (DictdSource& s : FindDictdDatabases(environment()))
      if (s.name == name) return s;
    ADD_FAILURE() << "no " << name;
    return {};
  }
  // The headwords of a compiled data directory.
  static std::vector<std::string> Headwords(const std::string& directory) {
    search::WordList list;
    // A list that cannot be opened gives no headwords, which fails the comparisons made by the
    // callers instead of stopping here.
    if (!list.Open(directory + storage::files::WordListName(storage::files::kMainStem)).ok())
      return {};
    std::vector<std::string> out;
    // The words come out in list order, so expected values must be written in that order. An
    // unreadable one shows as "?" and keeps its position.
    for (std::uint32_t p = 0; p < list.Count(); ++p) out.push_back(list.GetText(p).value_or("?"));
    return out;
  }

  testing::TempDir m_scratch{"veltrix-dictionaries"};
};

TEST_F(DictionariesTest, FindsTheDatabasesOfEveryPlaceTheFirstOfANameWinning) {
  // The name alpha exists in both places with different titles, so the title found shows which
  // copy won.
  testing::WriteDictd(home() / "dictd", Database("Own Words", "Whale"), "alpha");
  testing::WriteDictd(system() / "dictd", Database("Shared Words", "Whale"), "alpha");
  const testing::DictdFixture beta = Database("Compressed Words", "Dolphin");
  std::ofstream(system() / "dictd" / "beta.index") << beta.index;
  // beta has only compressed data, which shows that a .dict.dz serves as well as a .dict and that
  // its title can be read through the compression.
  const std::vector<std::uint8_t> packed = testing::Gzip(beta.data);
  std::ofstream(system() / "dictd" / "beta.dict.dz", std::ios::binary)
      .write(reinterpret_cast<const char*>(packed.data()),
             static_cast<std::streamsize>(packed.size()));
  // Having no title entry, this one is expected to be listed under its file name.
  testing::WriteDictd(system() / "dictd", Database("", "Seal"), "untitled");
  // No data file; an index that is a directory; data that is a FIFO.
  std::ofstream(system() / "dictd" / "lonely.index") << beta.index;
  fs::create_directories(system() / "dictd" / "folder.index");
  std::ofstream(system() / "dictd" / "folder.dict") << beta.data;
  std::ofstream(system() / "dictd" / "pipe.index") << beta.index;
  // Opening a FIFO for reading blocks until a writer comes, so a search that opened this one would
  // hang the test.
  ASSERT_EQ(::mkfifo((system() / "dictd" / "pipe.dict").c_str(), 0600), 0);

  EXPECT_EQ(DictdPlaces(environment()),
            (std::vector<std::string>{(home() / "dictd").string() + "/",
                                      (system() / "dictd").string() + "/"}));
  struct Expected {
    std::string name, title;
    fs::path data;
  };
  const std::vector<Expected> expected = {
      {"alpha", "Own Words", home() / "dictd" / "alpha.dict"},
      {"beta", "Compressed Words", system() / "dictd" / "beta.dict.dz"},
      {"untitled", "untitled", system() / "dictd" / "untitled.dict"},
  };
  const std::vector<DictdSource> found = FindDictdDatabases(environment());
  // The sizes must agree before the loop, which indexes both vectors with the same i.
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].title, expected[i].title);
    EXPECT_EQ(found[i].dataPath, expected[i].data.string());
  }
}

TEST_F(DictionariesTest, CompilesOnFirstUseAndAgainOnlyWhenTheSourceOrFormatChanges) {
  testing::WriteDictd(system() / "dictd", Database("Words", "Whale"), "words");
  const fs::path cache = root() / "cache" / "veltrix" / "words";
  const fs::path data = system() / "dictd" / "words.dict";
  // The steps run in order on one cache, each starting from what the one before left behind, so
  // moving a step changes what the later ones test.
  struct Step {
    const char* name;
    std::function<void()> change;
    bool builds;
  };
  const auto rewrite = [&](const std::string& word) {
    testing::WriteDictd(system() / "dictd", Database("Words", word), "words");
  };
  // Whale to Narwhal adds two letters, and the word stands twice in its definition, so the data
  // grows by four bytes. Narwhal to Dolphin keeps seven letters, so the size stays and only the
  // time can give the change away.
  const std::vector<Step> steps = {
      {"first use", [] {}, true},
      {"unchanged", [] {}, false},
      {"another size", [&] { rewrite("Narwhal"); }, true},
      {"same size, another time",
       [&] {
         rewrite("Dolphin");
         // Two writes in quick succession could carry the same time on a coarse clock, so the time
         // is moved back a full hour to make it surely different.
         fs::last_write_time(data, fs::last_write_time(data) - std::chrono::hours(1));
       },
       true},
      {"another format",
       [&] {
         // The record is taken from the present source and only its format number is lowered, so
         // size and time still match and the format alone must cause the rebuild.
         std::optional<CacheRecord> record = RecordOfSource(Source("words"));
         record->format = kCacheFormatVersion - 1;
         std::ofstream(cache / kCacheRecordFile) << FormatCacheRecord(*record);
       },
       true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The change comes before Source is called, so that the lookup sees the altered files.
    step.change();
    const Compiled compiled = EnsureCompiled(Source("words"), roots());
    ASSERT_TRUE(compiled.status.ok()) << compiled.status.message();
    EXPECT_EQ(compiled.built, step.builds);
    EXPECT_EQ(compiled.dataDirectory, cache.string() + "/");
    // Whether or not this step built, the record kept in the cache must match one worked out anew
    // from the source.
    EXPECT_EQ(StateOfCache(compiled.dataDirectory, *RecordOfSource(Source("words"))),
              CacheState::kCurrent);
  }
  // Dolphin was the last word written, so neither Whale nor Narwhal may linger from the earlier
  // builds.
  EXPECT_EQ(Headwords(cache.string() + "/"), (std::vector<std::string>{"Dolphin", "Porpoise"}));
}

TEST_F(DictionariesTest, UsesACurrentSystemCacheBeforeItsOwn) {
  testing::WriteDictd(system() / "dictd", Database("Words", "Whale"), "words");
  // Compiling straight into the system root puts a current cache there while the user root is
  // still empty.
  const Compiled shared = CompileInto(Source("words"), roots().system);
  ASSERT_TRUE(shared.status.ok()) << shared.status.message();
  EXPECT_TRUE(shared.built);
  const Compiled used = EnsureCompiled(Source("words"), roots());
  EXPECT_FALSE(used.built);
  EXPECT_EQ(used.dataDirectory, roots().system + "words/");
  const Catalogue catalogue = FindInstalledDictionaries("/nowhere/", environment(), roots());
  ASSERT_TRUE(catalogue.Find("words"));
  EXPECT_EQ(catalogue.dictionaries[*catalogue.Find("words")].state, DictionaryState::kSystemCache);
  // Once the source changes the system cache is out of date: the user's own is built.
  testing::WriteDictd(system() / "dictd", Database("Words", "Narwhal"), "words");
  const Compiled own = EnsureCompiled(Source("words"), roots());
  ASSERT_TRUE(own.status.ok()) << own.status.message();
  EXPECT_TRUE(own.built);
  EXPECT_EQ(own.dataDirectory, roots().user + "words/");
}

// Bad input and places that are not ours: a clear message that names the
// dictionary, and nothing of what was there touched.
TEST_F(DictionariesTest, FailsClearlyAndLeavesWhatItDidNotWrite) {
  // Each prepare step sets up one way to fail, and says is a piece of the message that tells this
  // failure from the others.
  struct Case {
    const char* name;
    std::function<void(const fs::path& cache)> prepare;
    const char* says;
    const char* kept;  // a file of the cache directory that must stay as it was
    bool needsPermissions = false;  // root writes where permissions forbid
  };
  const auto broken = [this](const std::string& what) {
    testing::DictdFixture f = Database("Words", "Whale");
    // The added entry starts at the size of the data. With 100 bytes, numbered 0 to 99, it would
    // start at 100, so even its first byte lies beyond the end.
    if (what == "range") f.index += "Zebra\t" + testing::DictdNumber(f.data.size()) + "\tZ\n";
    testing::WriteDictd(system() / "dictd", f, "words");
    if (what == "dz") {
      // The plain file just written is removed, so the bad .dz is the only data left for this
      // name.
      fs::remove(system() / "dictd" / "words.dict");
      std::ofstream(system() / "dictd" / "words.dict.dz") << "not gzip";
    }
  };
  const std::vector<Case> cases = {
      {"an index past its data", [&](const fs::path&) { broken("range"); }, "past the end",
       nullptr},
      {"a .dz that is not dictzip", [&](const fs::path&) { broken("dz"); }, "not gzip", nullptr},
      {"someone else's directory",
       [&](const fs::path& cache) {
         // An empty argument takes neither branch of broken and writes a sound database, so the
         // failure can come only from the state of the cache directory.
         broken("");
         fs::create_directories(cache);
         std::ofstream(cache / "notes.txt") << "mine";
       },
       "did not write", "notes.txt"},
      {"a file where the cache goes",
       [&](const fs::path& cache) {
         broken("");
         // Only the parent is made, which leaves the cache's own path free to become a regular
         // file.
         fs::create_directories(cache.parent_path());
         std::ofstream(cache) << "a file";
       },
       "did not write", nullptr},
      {"a cache directory that cannot be written",
       [&](const fs::path& cache) {
         broken("");
         fs::create_directories(cache.parent_path());
         // Read and execute without write lets the directory be entered and listed but no file be
         // created in it.
         fs::permissions(cache.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
       },
       "cannot lock", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsPermissions && ::geteuid() == 0) continue;
    // Clears the cache and the .dz of the case before. The words.dict needs no clearing, since
    // broken writes it again.
    fs::remove_all(root() / "cache");
    fs::remove(system() / "dictd" / "words.dict.dz");
    const fs::path cache = root() / "cache" / "veltrix" / "words";
    c.prepare(cache);
    const Compiled compiled = EnsureCompiled(Source("words"), roots());
    EXPECT_FALSE(compiled.status.ok());
    EXPECT_NE(compiled.status.message().find("'words'"), std::string::npos)
        << compiled.status.message();
    EXPECT_NE(compiled.status.message().find(c.says), std::string::npos)
        << compiled.status.message();
    if (c.kept) {
      std::ifstream in(cache / c.kept);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
    }
    // Write permission is given back so that the next round's remove_all and the scratch
    // directory's removal can work. This call throws if the directory is absent, so the first two
    // cases count on EnsureCompiled having made it even though it failed.
    fs::permissions(cache.parent_path(), fs::perms::owner_all, fs::perm_options::add);
  }
}

TEST_F(DictionariesTest, AFailedRebuildLeavesTheOldCacheInPlace) {
  testing::WriteDictd(system() / "dictd", Database("Words", "Whale"), "words");
  ASSERT_TRUE(EnsureCompiled(Source("words"), roots()).status.ok());
  testing::DictdFixture f = Database("Words", "Narwhal");
  // The word has changed, so a rebuild is due, and the entry beyond the data makes that rebuild
  // fail.
  f.index += "Zebra\t" + testing::DictdNumber(f.data.size()) + "\tZ\n";
  testing::WriteDictd(system() / "dictd", f, "words");
  EXPECT_FALSE(EnsureCompiled(Source("words"), roots()).status.ok());
  // Whale, not Narwhal, shows that the contents are those of the first build.
  EXPECT_EQ(Headwords(roots().user + "words/"), (std::vector<std::string>{"Porpoise", "Whale"}));
  // A build stopped half-way is a failure that leaves it as well.
  testing::WriteDictd(system() / "dictd", Database("Words", "Narwhal"), "words");
  CompileHooks stop;
  // Answers yes from the first time it is asked. The source was made sound again just before, so
  // only the cancelling can fail this build.
  stop.cancelled = [] { return true; };
  const Compiled stopped = EnsureCompiled(Source("words"), roots(), stop);
  EXPECT_FALSE(stopped.status.ok());
  EXPECT_EQ(Headwords(roots().user + "words/"), (std::vector<std::string>{"Porpoise", "Whale"}));
}

TEST_F(DictionariesTest, TwoProgramsAskingForOneDictionaryBuildItOnce) {
  testing::WriteDictd(system() / "dictd", Database("Words", "Whale"), "words");
  // Looked up before the fork, so both children work from the same description of the source.
  const DictdSource source = Source("words");
  std::vector<pid_t> children;
  // Both children are started before either is waited for, so their calls can overlap and compete
  // for the same cache.
  for (int i = 0; i < 2; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child reports through its exit code: 2 for failure, 1 if it built, 0 if it used the
      // other's build. It leaves by _exit, which skips destructors and so keeps it from deleting
      // the scratch directory that the parent still needs.
      const Compiled compiled = EnsureCompiled(source, roots());
      ::_exit(!compiled.status.ok() ? 2 : compiled.built ? 1 : 0);
    }
    children.push_back(pid);
  }
  int built = 0;
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Failure is ruled out before the sum, so that each child adds 0 or 1. One build gives 1, and
    // two separate builds would give 2.
    ASSERT_NE(WEXITSTATUS(status), 2);
    built += WEXITSTATUS(status);
  }
  EXPECT_EQ(built, 1);
  EXPECT_EQ(Headwords(roots().user + "words/"), (std::vector<std::string>{"Porpoise", "Whale"}));
}

TEST_F(DictionariesTest, ChoosesGcideWhenInstalledElseTheFirstMainDictionary) {
  testing::WriteDictd(system() / "dictd", Database("Alpha", "Whale"), "alpha");
  Catalogue catalogue = FindInstalledDictionaries("/nowhere/", environment(), roots());
  ASSERT_TRUE(catalogue.chosen);
  EXPECT_EQ(catalogue.dictionaries[*catalogue.chosen].name, "alpha");
  // Listing alone does not compile, so a database never used before shows as not compiled.
  EXPECT_EQ(catalogue.dictionaries[*catalogue.chosen].state, DictionaryState::kNotCompiled);
  // alpha is still there and sorts first by title, so choosing gcide shows that the name outweighs
  // the order.
  testing::WriteDictd(system() / "dictd", Database("GCIDE", "Whale"), "gcide");
  catalogue = FindInstalledDictionaries("/nowhere/", environment(), roots());
  ASSERT_TRUE(catalogue.chosen);
  EXPECT_EQ(catalogue.dictionaries[*catalogue.chosen].name, "gcide");
  EXPECT_EQ(catalogue.dictionaries[*catalogue.chosen].title, "GCIDE");
}

// The chooser lists titles, so the catalogue is in title order whatever the
// names; a data directory named on the command line is listed once.
TEST_F(DictionariesTest, ListsByTitleAndADataDirectoryGivenOnlyOnce) {
  // The order of names (a1, b1, c1, gcide) differs from that of titles. Plain byte order would put
  // "Apple book" before "apple book" and "Zebra Book" between them, so the expected list holds
  // only if case is ignored.
  const std::vector<std::pair<std::string, std::string>> databases = {
      {"a1", "Zebra Book"}, {"b1", "apple book"}, {"c1", "Apple book"}, {"gcide", "GCIDE"}};
  for (const auto& [name, title] : databases)
    testing::WriteDictd(system() / "dictd", Database(title, "Whale"), name);
  const auto names = [](const Catalogue& catalogue) {
    std::vector<std::string> out;
    for (const InstalledDictionary& d : catalogue.dictionaries) out.push_back(d.name);
    return out;
  };
  Catalogue catalogue = FindInstalledDictionaries("/nowhere/", environment(), roots());
  // Equal titles but for case keep the order they were found in.
  EXPECT_EQ(names(catalogue), (std::vector<std::string>{"b1", "c1", "gcide", "a1"}));
  ASSERT_TRUE(catalogue.chosen);
  EXPECT_EQ(catalogue.dictionaries[*catalogue.chosen].name, "gcide");

  // A compiled directory of the same name as a database takes its place.
  const fs::path given = root() / "data" / "gcide";
  fs::create_directories(given);
  // The return value is the position of the entry in the catalogue, whether it was added, replaced
  // or already there.
  const std::size_t shown = AddDataDirectory(catalogue, given.string() + "/", false);
  EXPECT_EQ(names(catalogue), (std::vector<std::string>{"b1", "c1", "gcide", "a1"}));
  ASSERT_LT(shown, catalogue.dictionaries.size());
  const InstalledDictionary& d = catalogue.dictionaries[shown];
  EXPECT_EQ(d.name, "gcide");
  // The title is now the directory's name in small letters, not the database's "GCIDE", and there
  // is no source left to rebuild from.
  EXPECT_EQ(d.title, "gcide");
  EXPECT_EQ(d.dataDirectory, given.string() + "/");
  EXPECT_EQ(d.state, DictionaryState::kCompiled);
  EXPECT_FALSE(d.source.has_value());
  // The same directory spelt otherwise, and a compiled cache, are not listed again.
  EXPECT_EQ(AddDataDirectory(catalogue, (root() / "data" / "." / "gcide").string() + "/", false),
            shown);
  const Compiled cache = EnsureCompiled(Source("a1"), roots());
  ASSERT_TRUE(cache.status.ok()) << cache.status.message();
  catalogue = FindInstalledDictionaries("/nowhere/", environment(), roots());
  // The cache belongs to a1, whose "Zebra Book" sorts last of four, so its existing position 3
  // comes back and the count stays at four.
  EXPECT_EQ(AddDataDirectory(catalogue, cache.dataDirectory, false), 3u);
  EXPECT_EQ(catalogue.dictionaries.size(), 4u);
  // A directory of a name of its own goes where its title sorts.
  fs::create_directories(root() / "data" / "Extra");
  // Extra sorts after both apple books and before GCIDE, hence position 2. Passing true is what
  // adds "(children's)" to the title.
  EXPECT_EQ(AddDataDirectory(catalogue, (root() / "data" / "Extra").string() + "/", true), 2u);
  EXPECT_EQ(names(catalogue), (std::vector<std::string>{"b1", "c1", "Extra", "gcide", "a1"}));
  EXPECT_EQ(catalogue.dictionaries[2].title, "Extra (children's)");
}

}  // namespace
}  // namespace veltrix::build
