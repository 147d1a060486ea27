/*
 * Builds small documents and compares the RTF and plain text made from them, as whole strings
 * where every byte counts and as fragments elsewhere. The Rtf and Text helpers run a converter
 * over an entry and an optional tail and unwrap the result. With a tail, the two are separated by
 * two paragraph ends. One test drives TRTFFileOut directly, since its colour limit and its values
 * for "unchanged" are easier to reach there.
 */
#include "export/rtf_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "document/tmz_writer.h"
#include "tests/document/loaded_document.h"

namespace veltrix::exports {
namespace {

using document::TTMZFile;
using document::TTMZWriter;

using document::testing::Load;

// A failed export is reported here and then yields an empty string, so the caller's comparison
// fails as well and nothing reads an empty optional.
std::string Rtf(const ExportPart& entry, const ExportPart* tail) {
  const auto rtf = ExportRtf(entry, tail);
  EXPECT_TRUE(rtf.has_value());
  return rtf ? std::string(rtf->begin(), rtf->end()) : std::string();
}

// An entry with escapes, a byte above 0x7E, a style and colour change, a tab,
// a paragraph end and new indents.
TTMZWriter EntryWriter() {
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  writer.AddColour(0, 0, 255);
  // No SetRun comes before this text, so it shows the writer's default run: colour 0, font 0 and
  // 20 half-points.
  writer.Append("a{b}\\c\xE9");
  writer.SetRun(document::kBold, 1, 0, 24);
  writer.Append("see");
  writer.SetRun(0, 0, 0, 20);
  writer.Append("\t\n");
  writer.SetParagraph(-200, 400, 100);
  writer.AppendEntry("z");
  return writer;
}

// The copyright document: its entry 1 uses the entry's face under another
// case and id, then a face of its own.
TTMZWriter CopyrightWriter() {
  TTMZWriter writer;
  writer.AddFont("Arial", 32, 1);
  // Font ids hold only within their own document. Times New Roman has id 0 in the entry and id 5
  // here, and both must end up as \f0, so faces are matched by name without regard to case.
  writer.AddFont("times new roman", 16, 5);
  writer.AddColour(0, 0, 0);
  writer.SetRun(0, 0, 1, 20);
  // Entry 0 is a filler: the notice is taken from entry 1, so "x" must not appear in any output.
  writer.AppendEntry("x");
  writer.SetRun(document::kItalic, 0, 5, 16);
  writer.Append("\xA9");
  writer.SetRun(0, 0, 1, 16);
  writer.AppendEntry(" Orvandel");
  return writer;
}

TEST(RtfExport, WritesTheEntryAndTheCopyrightTailByteForByte) {
  const TTMZFile entry = Load(EntryWriter());
  const TTMZFile copyright = Load(CopyrightWriter());
  const ExportPart tail = CopyrightPart(copyright);
  // The line after the font table carries the attributes in force at the end, here those of "
  // Orvandel": \cf1\f1\fs16. Fonts are numbered by first use but listed latest first, so Arial,
  // met only in the tail, is \f1 and stands above \f0. Colour numbers start at 1, because the lone
  // semicolon after \colortbl takes entry 0. The two \par after "z" separate the entry from the
  // tail.
  EXPECT_EQ(Rtf(EntryPart(entry, 0), &tail),
            "{\\rtf1\\ansi\r\n"
            "{\\colortbl;\\red0\\green0\\blue0;\r\n"
            "\\red0\\green0\\blue255;\r\n"
            "}\r\n"
            "{\\fonttbl\r\n"
            "{\\f1\\fswiss\\fcharset0\\fprq2 Arial;}\r\n"
            "{\\f0\\froman\\fcharset0\\fprq2 Times New Roman;}\r\n"
            "}\r\n"
            "\\cf1\\f1\\fs16 "
            "\\fi0\\li0\\ri0{\\cf1\\f0\\fs20 a\\{b\\}\\\\c\\'e9}{\\b\\cf2\\f0\\fs24 see}"
            "\\tab \\par \\fi-200\\li400\\ri100{\\cf1\\f0\\fs20 z\\par \\par }"
            "\\fi0\\li0\\ri0{\\i\\cf1\\f0\\fs16 \\'a9}{\\cf1\\f1\\fs16  Orvandel}"
            "}\r\n");
}

TEST(RtfExport, BreaksA300CharacterLineAt240BytesAndReopensTheGroup) {
  TTMZWriter writer;
  writer.AddFont("Arial", 32, 0);
  writer.AddColour(0, 0, 0);
  writer.AppendEntry(std::string(300, 'a'));
  const TTMZFile entry = Load(writer);
  // The indents take 12 bytes, the opening of the group 14 and its closing brace 1, which leaves
  // 240 - 27 = 213 letters. The other 87 follow on the next line in a group that repeats the
  // attributes but not the indents.
  const std::string firstLine = "\\fi0\\li0\\ri0{\\cf1\\f0\\fs20 " + std::string(213, 'a') + "}";
  ASSERT_EQ(firstLine.size(), 240u);
  EXPECT_EQ(Rtf(EntryPart(entry, 0), nullptr),
            "{\\rtf1\\ansi\r\n"
            "{\\colortbl;\\red0\\green0\\blue0;\r\n"
            "}\r\n"
            "{\\fonttbl\r\n"
            "{\\f0\\fswiss\\fcharset0\\fprq2 Arial;}\r\n"
            "}\r\n"
            "\\cf1\\f0\\fs20 " +
                firstLine + "\r\n{\\cf1\\f0\\fs20 " + std::string(87, 'a') + "}}\r\n");
}

TEST(RtfExport, KeepsEveryBodyLineWithin240BytesForEscapesAndControls) {
  TTMZWriter writer;
  writer.AddFont("Arial", 32, 0);
  std::string text;
  // The mix gives output of three widths: \'e9 takes 4 bytes, "\tab " 5 and "\{" 2. The limit is
  // thus met at many different offsets, where an escape could be cut in two.
  for (int i = 0; i < 400; ++i) text += (i % 7 == 0) ? "\xE9" : (i % 11 == 0) ? "\t" : "{";
  writer.AppendEntry(text);
  const TTMZFile entry = Load(writer);
  const std::string rtf = Rtf(EntryPart(entry, 0), nullptr);
  // The first \fi0 marks the start of the body; the colour and font tables before it are not
  // measured.
  const std::size_t body = rtf.find("\\fi0");
  ASSERT_NE(body, std::string::npos);
  int opens = 0;
  for (std::size_t start = body; start < rtf.size();) {
    std::size_t end = rtf.find("\r\n", start);
    if (end == std::string::npos) end = rtf.size();
    const std::string line = rtf.substr(start, end - start);
    EXPECT_LE(line.size(), 240u);
    // This counts every brace, escaped ones included; the loop below counts the escaped ones so
    // that they can be taken off again.
    for (char c : line) opens += c == '{' ? 1 : c == '}' ? -1 : 0;
    // A group never spans a line break ("\{" and "\}" are escaped text, not groups).
    int escaped = 0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      if (line[i] == '\\' && (line[i + 1] == '{' || line[i + 1] == '}')) {
        escaped += line[i + 1] == '{' ? 1 : -1;
        ++i;
      }
    }
    // The last line is left out because it also holds the brace that closes the whole document,
    // which makes its balance -1.
    if (end + 2 < rtf.size()) {
      EXPECT_EQ(opens - escaped, 0) << line;
    }
    opens = 0;
    start = end + 2;
  }
}

TEST(RtfExport, UsesTheFirstFontForAnUnknownIdAndBlackPastTheColourTable) {
  TTMZWriter writer;
  writer.AddFont("QVN Pronunciation1", 99, 2);
  writer.AddColour(0, 128, 0);
  // Font 9 and colour 7 do not exist. The font falls back to the only one there, whose id 2
  // becomes \f0, and the colour to black. The table's green is never used and so is not written.
  // Family 99 gives \fnil, where 32 gives \fswiss and 16 \froman.
  writer.SetRun(0, 7, 9, 20);
  writer.AppendEntry("m");
  const TTMZFile entry = Load(writer);
  EXPECT_EQ(Rtf(EntryPart(entry, 0), nullptr),
            "{\\rtf1\\ansi\r\n"
            "{\\colortbl;\\red0\\green0\\blue0;\r\n"
            "}\r\n"
            "{\\fonttbl\r\n"
            "{\\f0\\fnil\\fcharset0\\fprq2 QVN Pronunciation1;}\r\n"
            "}\r\n"
            "\\cf1\\f0\\fs20 \\fi0\\li0\\ri0{\\cf1\\f0\\fs20 m}}\r\n");
}

// A face name from a damaged document must stay one name in the font table.
TEST(RtfExport, EscapesBracesBackslashesSemicolonsAndOddBytesInFaceNames) {
  TTMZWriter writer;
  // A semicolon ends a name in the font table, so it is written as \'3b; a backslash before it
  // would not do, as that forms a control symbol of its own.
  writer.AddFont("A}{\\par;\n\xE9", 32, 0);
  writer.AddColour(0, 0, 0);
  writer.AppendEntry("m");
  const TTMZFile entry = Load(writer);
  const std::string rtf = Rtf(EntryPart(entry, 0), nullptr);
  EXPECT_NE(rtf.find("{\\f0\\fswiss\\fcharset0\\fprq2 A\\}\\{\\\\par\\'3b\\'0a\\'e9;}\r\n"),
            std::string::npos)
      << rtf;
}

TEST(RtfExport, WritesControlBytesOfTheTextAsHexEscapes) {
  TTMZWriter writer;
  writer.AddFont("Arial", 32, 0);
  writer.AddColour(0, 0, 0);
  // The literal is split because a hex escape takes in every hex digit that follows, so "\x7fb"
  // would be read as a single escape. The tab is the exception among these control bytes and
  // becomes \tab.
  writer.AppendEntry(
      "a\x1b]2;x\x07\x01\x1f\x7f"
      "b\tc");
  const TTMZFile entry = Load(writer);
  const std::string rtf = Rtf(EntryPart(entry, 0), nullptr);
  EXPECT_NE(rtf.find("a\\'1b]2;x\\'07\\'01\\'1f\\'7fb"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\tab c"), std::string::npos) << rtf;
  // The only control bytes left are the line ends the writer puts in itself.
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    const auto b = static_cast<unsigned char>(rtf[i]);
    if (b < 0x20) {
      EXPECT_TRUE(b == '\r' || b == '\n') << "byte " << int(b) << " at " << i;
    }
  }
}

// Style 0xFF must not read as "unchanged": the unused bit 0x40 is left out.
TEST(RtfExport, WritesStyleWordsInTheirOrderAndNoneForStrikeOut) {
  TTMZWriter writer;
  writer.AddFont("Arial", 32, 0);
  writer.SetRun(0xFF, 0, 0, 20);
  writer.Append("s");
  // Bit 0x80 alone gives no style word, yet the change of style still closes the group and opens a
  // new one.
  writer.SetRun(0x80, 0, 0, 20);
  writer.AppendEntry("t");
  const TTMZFile entry = Load(writer);
  const std::string rtf = Rtf(EntryPart(entry, 0), nullptr);
  EXPECT_NE(rtf.find("{\\b\\i\\ul\\up6\\down6\\scaps\\cf1\\f0\\fs20 s}{\\cf1\\f0\\fs20 t}}"),
            std::string::npos)
      << rtf;
}

TEST(RtfExport, StopsAddingColoursAt255AndKeepsTheCurrentColour) {
  TRTFFileOut out;
  // AddColour returns the colour's number, counted from 1, so the 255 different blues get 1 to
  // 255. Once the table is full, a new colour gets -1 and the ones already there can still be
  // looked up.
  for (int i = 0; i < 255; ++i) EXPECT_EQ(out.AddColour(MakeColorref(0, 0, i)), i + 1);
  EXPECT_EQ(out.AddColour(MakeColorref(1, 1, 1)), -1);
  EXPECT_EQ(out.ColourNumber(MakeColorref(0, 0, 254)), 255);
  EXPECT_EQ(out.ColourNumber(MakeColorref(1, 1, 1)), -1);
  // The arguments are style, font, size and colour, and -1 leaves a font or colour as it is. No
  // font has been set, so no \f is written. The second call changes nothing, and both letters
  // therefore share one group in colour 3.
  out.SetAttributes(0, -1, 20, 3);
  const std::uint8_t a = 'a';
  out.WriteText(&a, 1, true);
  out.SetAttributes(0, -1, 20, -1);
  out.WriteText(&a, 1, true);
  std::vector<std::uint8_t> document;
  ASSERT_TRUE(out.Finish(document));
  const std::string rtf(document.begin(), document.end());
  EXPECT_NE(rtf.find("\\cf3\\fs20 {\\cf3\\fs20 aa}}\r\n"), std::string::npos) << rtf.substr(0, 40);
}

std::string Text(const ExportPart& entry, const ExportPart* tail) {
  const auto text = ExportText(entry, tail);
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

TEST(TextExport, FoldsAccentsAndSpellsOutTheCopyrightSignInOrdinaryFonts) {
  const TTMZFile entry = Load(EntryWriter());
  const TTMZFile copyright = Load(CopyrightWriter());
  const ExportPart tail = CopyrightPart(copyright);
  EXPECT_EQ(Text(EntryPart(entry, 0), &tail), "a{b}\\cesee\t\nz\n\n(C) Orvandel");

  TTMZWriter writer;
  // The accented letters lose their accents and the registered sign is spelled out. Bytes 0x80,
  // 0x7F and 0xB5 leave nothing behind, while the control byte 0x01 passes through.
  writer.AppendEntry("\x8A\xC5\xFF\xAE\x80\x7F\x01\xB5");
  const TTMZFile plain = Load(writer);
  EXPECT_EQ(Text(EntryPart(plain, 0), nullptr), "SAy(R)\x01");
}

TEST(TextExport, TranslatesPronunciationFacesThroughTheirOwnTables) {
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddFont("QVN Pronunciation1", 80, 1);
  writer.AddFont("QVN Pronunciation2", 80, 2);
  writer.Append("hw\xE9");
  writer.SetRun(0, 0, 1, 20);
  // In a pronunciation face every byte goes through that face's table, even the space and the line
  // feed, which is why the expected string contains neither.
  writer.Append("A B\x80\x86\n\xF5\xA9\xAE");
  writer.SetRun(0, 0, 2, 20);
  writer.Append("CA\xB1\xA9");
  writer.SetRun(0, 0, 9, 20);  // no such font: the ordinary table
  writer.AppendEntry("\xE9\xA9");
  const TTMZFile entry = Load(writer);
  EXPECT_EQ(Text(EntryPart(entry, 0), nullptr), "hweAeCOrsCZre(C)");
}

TEST(Export, TreatsAPartOutsideItsDocumentAsEmpty) {
  const TTMZFile entry = Load(EntryWriter());
  const TTMZFile empty;
  const ExportPart unloaded{&empty, 0, 100};
  const ExportPart past{&entry, 1000, 5};
  // The text before "z" is 7 + 3 + 2 = 12 bytes long. Start plus length would wrap round to 11 in
  // 32 bits, so the part has to be cut to the text without relying on that sum.
  const ExportPart overlong{&entry, 12, 0xFFFFFFFFu};
  // The part now reaches past "z" to the byte that ends the entry, which EntryPart leaves out; it
  // comes out as a form feed here and as \page in the RTF. A tail that is present but empty still
  // adds the two line feeds.
  EXPECT_EQ(Text(overlong, &unloaded), "z\f\n\n");
  EXPECT_EQ(Text(past, nullptr), "");
  EXPECT_EQ(Rtf(unloaded, nullptr), "{\\rtf1\\ansi\r\n\\fs28 }\r\n");
  EXPECT_NE(Rtf(overlong, &past)
                .find("{\\cf1\\f0\\fs20 z\\page \\par \\par }\\fi-200\\li400\\ri100}\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace veltrix::exports
