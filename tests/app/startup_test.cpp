#include "app/startup.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace veltrix::app {
namespace {

Environment environmentOf(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Startup, ResolvesTheCommandLine) {
  const std::set<std::string> existing = {"/usr/share/veltrix", "/M"};
  const PathExists exists = [&existing](const std::string& p) { return existing.count(p) > 0; };
  struct Case {
    std::vector<std::string> args;
    const char* dataDirectory;
    bool eightBit;
    bool minimize;
    bool missing = false;
  } cases[] = {
      {{"veltrix"}, "/opt/veltrix/", false, false},
      {{"veltrix", "/data/dict"}, "/data/dict/", false, false, true},  // a path, though absent
      {{"veltrix", "/datadict"}, "/opt/veltrix/", false, false},       // not a path: a switch
      {{"veltrix", "dict"}, "dict/", false, false, true},
      {{"veltrix", "dict/"}, "dict/", false, false, true},
      {{"veltrix", "/m", "d1", "d2"}, "d1/", false, true, true},
      {{"veltrix", "/8"}, "/opt/veltrix/", true, false},
      {{"veltrix", "/8x"}, "/opt/veltrix/", true, false},
      {{"veltrix", "/x", "/"}, "/opt/veltrix/", false, false},
      {{"veltrix", "-8", "-M"}, "/opt/veltrix/", true, true},
      {{"veltrix", "-m", "-x", "-"}, "/opt/veltrix/", false, true},
      {{"veltrix", "/usr/share/veltrix", "/8"}, "/usr/share/veltrix/", true, false},
      {{"veltrix", "/M"}, "/M/", false, false},  // an existing path wins over the switch
      {{"veltrix", "", "d1"}, "d1/", false, false, true},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += "[" + a + "]";
    SCOPED_TRACE(trace);
    const StartupResult r =
        ResolveStartup(c.args, "/opt/veltrix/veltrix", exists, environmentOf({}));
    EXPECT_EQ(r.dataDirectory, c.dataDirectory);
    EXPECT_EQ(r.programDirectory, "/opt/veltrix/");
    EXPECT_EQ(r.EightBitSound, c.eightBit);
    EXPECT_EQ(r.MinimizeOnExit, c.minimize);
    EXPECT_EQ(r.dataDirectoryMissing, c.missing);
    EXPECT_EQ(MissingDataDirectoryMessage(r).has_value(), c.missing);
  }
  EXPECT_EQ(ProgramDirectory("veltrix"), "./");
  EXPECT_EQ(ProgramDirectory("/veltrix"), "/");
}

TEST(Startup, NamesADataDirectoryThatDoesNotExist) {
  const PathExists nothing = [](const std::string&) { return false; };
  const StartupResult r = ResolveStartup({"veltrix", "/srv/dictonary"}, "/opt/veltrix/veltrix",
                                         nothing, environmentOf({}));
  EXPECT_EQ(MissingDataDirectoryMessage(r), "Could not find the data directory '/srv/dictonary/'.");
}

TEST(Startup, ChoosesTheTemporaryDirectory) {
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
  ApplyStartup(r);
  EXPECT_EQ(GetDataDirectory(), "/usr/share/veltrix/");
  char buffer[24];
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  ASSERT_TRUE(GetDataDirectory(buffer, 20));
  EXPECT_STREQ(buffer, "/usr/share/veltrix/");
  EXPECT_EQ(buffer[19], '\0');
  EXPECT_EQ(buffer[20], 'x') << "nothing is written past size characters";
  EXPECT_FALSE(GetDataDirectory(buffer, 19));
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_FALSE(OwnProgramPath().empty());
}

}  // namespace
}  // namespace veltrix::app
