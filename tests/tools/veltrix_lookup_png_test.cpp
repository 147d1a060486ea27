#include "tools/veltrix-lookup/png_render.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/compress.h"
#include "storage/picture.h"

#include "tests/command_output.h"
#include "tests/file_size_limit.h"
#include "tests/tools/lookup_fixture.h"

namespace veltrix::tools {
namespace {

using fixture::LookupTest;
using fixture::Result;
namespace fs = std::filesystem;

// How many pixels of an image are not white.
int InkedPixels(const QImage& image) {
  // The match with white is exact, so the grey edge pixels of smoothed letters count as ink too. A
  // null image has no rows and gives 0.
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) != QColor(Qt::white)) ++inked;
  return inked;
}

TEST_F(LookupTest, RendersTheEntryToAPngOfTheWidthAsked) {
  m_renderer = RenderEntryPng;
  const std::string path = (m_root / "whale.png").string();
  const Result result = Lookup({"--png", path, "--width", "320", "whales"});
  ASSERT_EQ(result.code, kLookupFound) << result.err;
  EXPECT_EQ(result.out, "");
  const QImage image(QString::fromStdString(path), "PNG");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 320);
  // Lower bounds only, because the exact height and ink depend on the fonts of the machine.
  EXPECT_GT(image.height(), 10);
  EXPECT_GT(InkedPixels(image), 100);

  // The default width; a narrower page needs more lines.
  const std::string wide = (m_root / "wide.png").string();
  // Position 9 is whale, the same entry as above, so the two heights can be compared.
  ASSERT_EQ(Lookup({"--png", wide, "--position", "9"}).code, kLookupFound);
  const QImage wideImage(QString::fromStdString(wide), "PNG");
  EXPECT_EQ(wideImage.width(), kDefaultPngWidth);
  EXPECT_LE(wideImage.height(), image.height());
}

TEST_F(LookupTest, DrawsThePictureOfAChildrensEntryAtTheTopRight) {
  m_renderer = RenderEntryPng;
  fs::remove(m_data / "vurel.qvn");
  fixture::WriteDictionary(m_data, "child");
  storage::DibImage red;
  red.width = 40;
  red.height = 30;
  red.bitCount = 24;
  red.stride = storage::DibStride(red.width, red.bitCount);
  red.pixels.assign(red.stride * static_cast<std::uint32_t>(red.height), 0);
  for (std::uint32_t i = 2; i < red.pixels.size(); i += 3)
    red.pixels[i] = 0xFF;  // blue, green, red
  std::vector<std::uint8_t> item;
  ASSERT_EQ(storage::MakeCompressedItem(6, storage::EncodeDib(red), 2, item).code(), storage::kOk);
  // Whale is entry 2 of document 0.
  fixture::WriteArchive(m_data / "images.qvn", {{"Image - 2_0", item}});

  const std::string path = (m_root / "whale.png").string();
  ASSERT_EQ(Lookup({"--png", path, "--width", "300", "whale"}).code, kLookupFound);
  const QImage image(QString::fromStdString(path), "PNG");
  ASSERT_FALSE(image.isNull());
  int redPixels = 0;
  for (int y = 0; y < std::min(image.height(), 60); ++y)
    for (int x = image.width() - 60; x < image.width(); ++x)
      if (image.pixelColor(x, y) == QColor(255, 0, 0)) ++redPixels;
  EXPECT_GT(redPixels, 40 * 30 / 2);
}

using veltrix::testing::CommandOutput;

TEST_F(LookupTest, PrintsTheEntryToAnA4PdfWithItsFooterAndPageNumber) {
  m_pdfRenderer = RenderEntryPdf;
  const std::string path = (m_root / "whale.pdf").string();
  const Result result = Lookup({"--pdf", path, "whale"});
  ASSERT_EQ(result.code, kLookupFound) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");  // no title document: no header, and no message
  const std::string info = CommandOutput("pdfinfo '" + path + "' 2>/dev/null");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  // A4 is 210 by 297 mm, about 595 by 842 points at 72 to the inch.
  EXPECT_NE(info.find("595 x 842"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           whale"), std::string::npos) << info;
  const std::string text = CommandOutput("pdftotext '" + path + "' - 2>/dev/null");
  EXPECT_NE(text.find("A large animal of the sea"), std::string::npos) << text;
  EXPECT_NE(text.find("Notice \xC2\xA9 2026."), std::string::npos) << text;
  EXPECT_NE(text.find("Page 1"), std::string::npos) << text;

  // A directory or a missing folder is reported; nothing is left behind.
  const std::string missing = (m_root / "no-such-dir" / "x.pdf").string();
  EXPECT_EQ(Lookup({"--pdf", missing, "whale"}).code, kLookupError);
  EXPECT_EQ(Lookup({"--pdf", m_root.string(), "whale"}).code, kLookupError);
}

TEST_F(LookupTest, ReportsAPngThatCannotBeWritten) {
  m_renderer = RenderEntryPng;
  const std::string path = (m_root / "no-such-dir" / "x.png").string();
  const Result result = Lookup({"--png", path, "whale"});
  EXPECT_EQ(result.code, kLookupError);
  EXPECT_NE(result.err.find("cannot write '" + path + "': No such file or directory"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(Lookup({"--png", path, "--width", "20", "whale"}).code, kLookupError);

  // A directory, and a FIFO nobody reads (which must not make it wait).
  const std::string fifo = (m_root / "fifo.png").string();
  // Opening a FIFO for writing normally blocks until a reader comes. A non-blocking open fails at
  // once with ENXIO, whose text is the reason expected below.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& [target, reason] : {std::pair{m_root.string(), "Is a directory"},
                                       std::pair{fifo, "No such device or address"}}) {
    const Result special = Lookup({"--png", target, "whale"});
    EXPECT_EQ(special.code, kLookupError);
    EXPECT_NE(special.err.find("cannot write '" + target + "': " + reason), std::string::npos)
        << special.err;
  }
}

TEST_F(LookupTest, AnOutputThatCannotBeWrittenInFullLeavesTheOldFileWhole) {
  m_renderer = RenderEntryPng;
  m_pdfRenderer = RenderEntryPdf;
  const std::string old(200000, 'o');  // a previous output, larger than the limit below
  for (const char* option : {"--png", "--pdf"}) {
    SCOPED_TRACE(option);
    const fs::path target = m_root / (std::string("entry") + option);
    { std::ofstream(target, std::ios::binary) << old; }
    // A disk that takes 1000 bytes more: the limit on file size stands in for it.
    const veltrix::testing::LimitedRun run = veltrix::testing::RunWithFileSizeLimit(
        1000, [&] { return Lookup({option, target.string(), "whale"}); });
    const std::string& err = run.err;
    EXPECT_EQ(run.code, kLookupError);
    EXPECT_NE(err.find("cannot write '" + target.string() + "': File too large"),
              std::string::npos)
        << err;
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
    // Nothing is left beside it.
    for (const fs::directory_entry& e : fs::directory_iterator(m_root))
      EXPECT_EQ(e.path().filename().string().rfind("." + target.filename().string() + ".", 0),
                std::string::npos)
          << e.path();
  }
  // Without the limit the output replaces the old file.
  ASSERT_EQ(Lookup({"--png", (m_root / "entry--png").string(), "whale"}).code, kLookupFound);
  EXPECT_FALSE(QImage(QString::fromStdString((m_root / "entry--png").string()), "PNG").isNull());
}

// The programs as built: veltrix-lookup hands a command that draws over to
// veltrix-lookup-render beside it, and loads no Qt library itself.
TEST_F(LookupTest, TheBuiltProgramDrawsThroughItsRendererAndLoadsNoQt) {
  const std::string program = VELTRIX_LOOKUP_PROGRAM;
  const std::string path = (m_root / "whale.png").string();
  // The configuration directory is the fixture's, so the settings of whoever runs the tests play
  // no part.
  const std::string run = "env XDG_CONFIG_HOME='" + m_config.string() + "' '" + program + "' '" +
                          data() + "' --png '" + path + "' --width 200 whale";
  // Nothing on standard output; a sanitizer build may report on standard error.
  EXPECT_EQ(CommandOutput(run + " 2>/dev/null; echo \"exit $?\""), "exit 0\n");
  const QImage image(QString::fromStdString(path), "PNG");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 200);
  EXPECT_GT(InkedPixels(image), 100);
  // The renderer's refusals are the command's own, exit status included.
  const std::string refused = CommandOutput(run + " --width 20 2>&1 >/dev/null; echo \"exit $?\"");
  EXPECT_NE(refused.find("veltrix-lookup: --width needs a number from 50 to 10000, not '20'\n"
                         "Try 'veltrix-lookup --help'.\n"),
            std::string::npos)
      << refused;
  EXPECT_TRUE(refused.ends_with("exit 2\n")) << refused;

  // With this variable set the dynamic loader lists the shared libraries and exits without running
  // the program, as ldd does.
  const std::string libraries =
      CommandOutput("env LD_TRACE_LOADED_OBJECTS=1 '" + program + "' --help");
  // Finding zlib proves that the listing is real; an empty one would pass the Qt check below for
  // nothing.
  EXPECT_NE(libraries.find("libz.so"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("Qt"), std::string::npos) << libraries;
}

// A word of `pdftotext -bbox`, in points.
struct PdfWord {
  std::string text;
  double xMin, yMin, xMax, yMax;
};

std::vector<PdfWord> WordsOf(const std::string& bboxHtml) {
  std::vector<PdfWord> words;
  std::size_t at = 0;
  while ((at = bboxHtml.find("<word ", at)) != std::string::npos) {
    PdfWord w{};
    char text[256] = {};
    if (std::sscanf(bboxHtml.c_str() + at,
                    "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &w.xMin,
                    &w.yMin, &w.xMax, &w.yMax, text) == 5) {
      w.text = text;
      words.push_back(w);
    }
    ++at;
  }
  return words;
}

// A printed GCIDE entry as the reader prints it: the copyright line and the
// page number share the band between the footer rules without meeting, and
// no text crosses a rule.
TEST_F(LookupTest, PrintsTheGcideFooterBesideThePageNumberBetweenTheRules) {
  const std::string gcide = VELTRIX_GCIDE_DATA;
  std::error_code ec;
  if (!fs::exists(fs::path(gcide) / "vurel.qvn", ec))
    GTEST_SKIP() << "no GCIDE data directory (dict-gcide is not installed)";
  const std::string path = (m_root / "for.pdf").string();
  const std::string run = "env XDG_CONFIG_HOME='" + m_config.string() + "' '" +
                          std::string(VELTRIX_LOOKUP_PROGRAM) + "' '" + gcide + "' --pdf '" +
                          path + "' for 2>/dev/null; echo \"exit $?\"";
  ASSERT_EQ(CommandOutput(run), "exit 0\n");

  // pdftotext -layout: "terms." ends the footer on the line of the page number.
  const std::string layout = CommandOutput("pdftotext -layout -f 1 -l 1 '" + path + "' -");
  const std::size_t number = layout.find("Page 1");
  ASSERT_NE(number, std::string::npos) << layout;
  const std::size_t lineStart = layout.rfind('\n', number) + 1;
  const std::string line = layout.substr(lineStart, layout.find('\n', number) - lineStart);
  EXPECT_NE(line.find("see the copyright page for its terms."), std::string::npos) << line;
  EXPECT_LT(line.find("terms."), line.find("Page 1")) << line;

  // The rules: rows of the page at 300 dpi dark over most of their width.
  const std::string image = (m_root / "for-page").string();
  CommandOutput("pdftoppm -r 300 -gray -png -f 1 -l 1 -singlefile '" + path + "' '" + image + "'");
  const QImage page(QString::fromStdString(image + ".png"));
  ASSERT_FALSE(page.isNull());
  std::vector<int> rules;
  for (int y = 0; y < page.height(); ++y) {
    int dark = 0;
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
    if (dark > page.width() * 8 / 10 && (rules.empty() || rules.back() < y - 2)) rules.push_back(y);
  }
  ASSERT_GE(rules.size(), 3u);  // header rules, footer rule, bottom rule
  const double footerRule = rules[rules.size() - 2], bottomRule = rules.back();

  const std::vector<PdfWord> words =
      WordsOf(CommandOutput("pdftotext -bbox -f 1 -l 1 '" + path + "' -"));
  ASSERT_FALSE(words.empty());
  const double toPixels = 300.0 / 72.0;
  double pageLeft = 1e9, termsRight = 0;
  for (const PdfWord& w : words) {
    const double top = w.yMin * toPixels, bottom = w.yMax * toPixels;
    for (const int rule : rules)
      EXPECT_FALSE(top < rule && bottom > rule) << "'" << w.text << "' crosses the rule at " << rule;
    if (top < footerRule) continue;
    EXPECT_LT(bottom, bottomRule) << w.text;
    if (w.text == "Page") pageLeft = w.xMin;
    if (w.text == "terms.") termsRight = w.xMax;
  }
  EXPECT_GT(termsRight, 0.0);
  EXPECT_LT(termsRight, pageLeft);
}

}  // namespace
}  // namespace veltrix::tools
