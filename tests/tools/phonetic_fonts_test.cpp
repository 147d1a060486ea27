// The three fonts that make_fonts.py builds, drawn and read as other programs
// do: through the typesetting engine, whose segments are clipped to their
// font boxes, through the fonts' character maps, and from a printed PDF.

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/cp1252.h"
#include "document/font_file.h"
#include "document/glyphs.h"
#include "document/layout.h"
#include "document/qt_font_source.h"
#include "document/qt_text_device.h"
#include "document/tmz_writer.h"
#include "export/print_job.h"
#include "export/rtf_writer.h"
#include "tests/command_output.h"
#include "tests/qt_application.h"
#include "tests/temp_dir.h"

namespace veltrix::document {
namespace {

const QString kFontDirectory = QStringLiteral(VELTRIX_FONT_DIR "/");

QString FontPath(GlyphFace face) {
  return kFontDirectory + QString::fromLatin1(FontFileName(face).data(),
                                              static_cast<qsizetype>(FontFileName(face).size()));
}

std::vector<std::uint8_t> FileBytes(GlyphFace face) {
  QFile file(FontPath(face));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

QByteArray AsQByteArray(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

std::string Utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) appendUtf8(c, out);
  return out;
}

constexpr GlyphFace kFaces[] = {GlyphFace::kPronunciation1, GlyphFace::kPronunciation2,
                                GlyphFace::kSymbol};

// Draws through another device but clips each segment only where the text
// area ends: what the text would look like if no font box cut anything.
class UnclippedDevice final : public TextDevice {
 public:
  explicit UnclippedDevice(TextDevice& inner) : m_inner(inner) {}
  std::unique_ptr<FontHandle> createFont(const TFontRequest& request,
                                         TFontMetrics& metrics) override {
    return m_inner.createFont(request, metrics);
  }
  void drawText(const TSavedFont& font, TColour colour, std::int32_t x, std::int32_t y,
                const TBox& clip, std::span<const std::uint8_t> bytes, bool utf8) override {
    constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max() / 4;
    m_inner.drawText(font, colour, x, y, TBox{-kFar, -kFar, clip.right, kFar}, bytes, utf8);
  }
  void invertBox(const TBox& box) override { m_inner.invertBox(box); }
  void pushClip(const TBox& box) override { m_inner.pushClip(box); }
  void popClip() override { m_inner.popClip(); }

 private:
  TextDevice& m_inner;
};

class PhoneticFontsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_ids = loadDataFonts(kFontDirectory); }
  static void TearDownTestSuite() { unloadDataFonts(s_ids); }

  // Whether text in a face is drawn from the file built here: a copy of the
  // face installed among the system's fonts (an older build, say) may be
  // the one the font matching picks.
  static bool drawnFromBuiltFile(GlyphFace face) {
    QFont font;
    font.setFamilies(QtFontSource::familiesFor(
        QString::fromLatin1(FaceName(face).data(), qsizetype(FaceName(face).size())), 80));
    font.setPixelSize(24);
    const QByteArray used = QRawFont::fromFont(font).fontTable("hhea");
    return !used.isEmpty() && used == QRawFont(FontPath(face), 24).fontTable("hhea");
  }

  static std::vector<int> s_ids;
};
std::vector<int> PhoneticFontsTest::s_ids;

// Every glyph of every face, a line per face and size, each pronunciation
// between words of an ordinary face with descenders ("pygj"), as entries set
// them.
TTMZFile EveryGlyph() {
  TTMZWriter w;
  w.AddFont("Times New Roman", 16, 0);
  w.AddFont("QVN Pronunciation1", 80, 1);
  w.AddFont("QVN Pronunciation2", 80, 2);
  w.AddFont("QVN Symbol", 80, 3);
  w.AddColour(0, 0, 0);
  const GlyphFace faces[] = {GlyphFace::kPronunciation1, GlyphFace::kPronunciation2,
                             GlyphFace::kSymbol};
  for (const std::uint8_t size : {20, 24, 32}) {
    for (std::uint8_t k = 0; k < 3; ++k) {
      std::string bytes;
      for (const GlyphEntry& glyph : GlyphTable(faces[k])) bytes += char(glyph.byte);
      for (std::size_t at = 0; at < bytes.size(); at += 24) {
        w.SetRun(0, 0, 0, size);
        w.Append("pygj ");
        w.SetRun(0, 0, std::uint8_t(k + 1), size);
        w.Append(bytes.substr(at, 24));
        w.SetRun(0, 0, 0, size);
        w.Append(" jgyp\n");
      }
    }
  }
  w.EndEntry();
  TTMZFile document;
  EXPECT_EQ(document.OpenImage(w.Image()).code(), storage::kOk);
  return document;
}

TEST_F(PhoneticFontsTest, NoInkOfAPronunciationOrOfTheWordsAroundItIsCutByItsFontBox) {
  ASSERT_EQ(s_ids.size(), 3u) << "fonts not built in " << kFontDirectory.toStdString();
  for (const GlyphFace face :
       {GlyphFace::kPronunciation1, GlyphFace::kPronunciation2, GlyphFace::kSymbol}) {
    ASSERT_TRUE(isDataFaceLoaded(specialFaceOf(FaceName(face))));
    if (!drawnFromBuiltFile(face))
      GTEST_SKIP() << FaceName(face) << " is drawn from another copy installed on this machine";
  }
  const TTMZFile document = EveryGlyph();
  const EntryLocation entry = LocateEntry(document, 0);
  const TTerminatedText text(document, entry.position, entry.position + entry.length);
  for (const int dpi : {96, 120}) {
    auto render = [&](bool clipped) {
      QImage image(900, 1400, QImage::Format_RGB32);
      image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
      image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
      image.fill(Qt::white);
      QPainter painter(&image);
      const TWYSIWYGMapping mapping = wysiwygMapping(900, 1400, dpi, dpi, 1.0);
      QtTextDevice device(painter, mapping);
      UnclippedDevice unclipped(device);
      TSavedFontList cache;
      const TBox area{mapping.toLogicalX(2), mapping.toLogicalY(2), mapping.toLogicalX(898),
                      mapping.toLogicalY(1398)};
      Draw(TDrawContext(clipped ? static_cast<TextDevice&>(device) : unclipped, document.Fonts(),
                        cache),
           area, TTextStart{text.text(), text.position(), entry.run, entry.paragraph},
           DocumentOptions(document));
      return image;
    };
    const QImage clipped = render(true);
    const QImage whole = render(false);
    int cut = 0;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x) cut += clipped.pixel(x, y) != whole.pixel(x, y);
    EXPECT_EQ(cut, 0) << dpi << " dpi";
  }
}

TEST_F(PhoneticFontsTest, AByteTheRtfWritesAsACodePageCharacterShowsItsOwnGlyph) {
  // A pronunciation "dē" in the first phonetic face, copied as RTF.
  TTMZWriter w;
  w.AddFont("QVN Pronunciation1", 80, 0);
  w.AddColour(0, 0, 0);
  w.SetRun(0, 0, 0, 24);
  w.AppendEntry("d\x80");
  TTMZFile document;
  ASSERT_EQ(document.OpenImage(w.Image()).code(), storage::kOk);
  const auto rtf = exports::ExportRtf(exports::EntryPart(document, 0), nullptr);
  ASSERT_TRUE(rtf.has_value());
  const std::string body(rtf->begin(), rtf->end());
  EXPECT_NE(body.find("\\fcharset0"), std::string::npos);
  const std::size_t escape = body.find("d\\'80");
  ASSERT_NE(escape, std::string::npos) << body;
  // A reader of the RTF takes \'80 as code page 1252: the euro sign.
  const auto byte = static_cast<std::uint8_t>(std::stoi(body.substr(escape + 3, 2), nullptr, 16));
  const char16_t read = cp1252ToUnicode(byte);
  EXPECT_EQ(read, u'\u20AC');

  // Through every face's character map, each byte read as its code-page
  // character is the glyph the byte stands for.
  for (const GlyphFace face :
       {GlyphFace::kPronunciation1, GlyphFace::kPronunciation2, GlyphFace::kSymbol}) {
    const QRawFont font(FontPath(face), 24);
    ASSERT_TRUE(font.isValid()) << FontPath(face).toStdString();
    for (const GlyphEntry& glyph : GlyphTable(face)) {
      const auto ours = font.glyphIndexesForString(QString(QChar(0xF000 + glyph.byte)));
      const auto asRead = font.glyphIndexesForString(QString(QChar(cp1252ToUnicode(glyph.byte))));
      ASSERT_EQ(ours.size(), 1);
      ASSERT_EQ(asRead.size(), 1);
      EXPECT_NE(ours[0], 0u) << FaceName(face) << " " << int(glyph.byte);
      EXPECT_EQ(asRead[0], ours[0]) << FaceName(face) << " " << int(glyph.byte);
    }
  }
}

TEST_F(PhoneticFontsTest, AByteAFaceLacksIsItsOwnMissingGlyphAndUtf8TextInItStillFindsItsLetters) {
  ASSERT_EQ(s_ids.size(), 3u) << "fonts not built in " << kFontDirectory.toStdString();
  QImage probe(1, 1, QImage::Format_RGB32);
  probe.setDotsPerMeterX(3780);  // 96 dots per inch
  probe.setDotsPerMeterY(3780);
  QtFontSource source(&probe, 1.0, 1.0);
  const std::vector<TFontEntry> fonts{
      {"QVN Pronunciation1", 0, 80}, {"QVN Pronunciation2", 1, 80}, {"QVN Symbol", 2, 80}};
  const GlyphFace faces[] = {GlyphFace::kPronunciation1, GlyphFace::kPronunciation2,
                             GlyphFace::kSymbol};
  for (std::uint8_t k = 0; k < 3; ++k) {
    if (!drawnFromBuiltFile(faces[k])) continue;
    TSavedFontList cache;
    const TSavedFont& font = GetFont(source, TTextRun{0, 0, 0, k, 24}, fonts, cache, 1.0);
    const auto* handle = dynamic_cast<const QtFontHandle*>(font.font.get());
    ASSERT_NE(handle, nullptr);
    const QRawFont face = QRawFont::fromFont(handle->codePageFont);
    ASSERT_TRUE(face.isValid());
    const quint32 missingGlyph = 0;
    QPointF advance;
    ASSERT_TRUE(face.advancesForGlyphIndexes(&missingGlyph, &advance, 1));
    // Every byte the face has no glyph for (the glyph table lists the ones
    // it has) is as wide as the face's own missing glyph, whatever another
    // font of the system puts at its code point.
    int lacking = 0;
    for (int b = 0x21; b < 256; ++b) {
      if (face.supportsCharacter(QChar(char16_t(0xF000 + b)))) continue;
      ++lacking;
      EXPECT_EQ(font.widths[std::size_t(b)], std::lround(advance.x()))
          << FaceName(faces[k]) << " " << b;
    }
    EXPECT_GT(lacking, 0) << FaceName(faces[k]);
    // Real Unicode text set in the face still finds its letters in the
    // system's fonts: Greek is not drawn as missing glyphs.
    const std::string greek = "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4";  // αβγδ
    const std::int64_t width =
        source.shapeUtf8(font,
                         std::span<const std::uint8_t>(
                             reinterpret_cast<const std::uint8_t*>(greek.data()), greek.size()),
                         nullptr);
    EXPECT_GT(width, 0);
    EXPECT_NE(width, 4 * std::lround(advance.x())) << FaceName(faces[k]);
  }
}

// The reader loads each file with a character map of its own: every glyph at
// its private code point and at the letter it draws, the lowest code point
// that reaches it, so that a PDF writer names the glyph by its letter.
TEST(FaceCharacterMap, PutsEachGlyphAtItsLetterAndKeepsTheGlyphsAndEveryOtherTable) {
  for (const GlyphFace face : kFaces) {
    SCOPED_TRACE(std::string(FaceName(face)));
    const std::vector<std::uint8_t> file = FileBytes(face);
    ASSERT_FALSE(file.empty()) << "fonts not built in " << kFontDirectory.toStdString();
    const auto mapped = WithLetterCharacterMap(face, file);
    ASSERT_TRUE(mapped.has_value());

    // The lowest code point of each glyph, as a PDF writer's reverse map finds it.
    std::map<std::uint16_t, char32_t> lowest;
    for (char32_t c = 1; c < 0xFFFF; ++c) {
      const std::uint16_t g = UnicodeGlyph(*mapped, c);
      if (g != 0) lowest.emplace(g, c);
    }
    for (int byte = 0; byte < 256; ++byte) {
      const std::uint16_t g = UnicodeGlyph(file, 0xF000 + char32_t(byte));
      EXPECT_EQ(UnicodeGlyph(*mapped, 0xF000 + char32_t(byte)), g) << byte;
      const GlyphEntry* entry = EntryForByte(face, static_cast<std::uint8_t>(byte));
      if (!entry) continue;
      ASSERT_NE(g, 0u) << byte;
      if (entry->text.size() == 1) {
        EXPECT_EQ(UnicodeGlyph(*mapped, entry->text.front()), g) << byte;
        EXPECT_EQ(lowest[g], entry->text.front()) << byte;
      } else {
        // o͞o and a̤ are one glyph for several code points: a character map
        // can give them their private code point only.
        EXPECT_EQ(lowest[g], 0xF000 + char32_t(byte)) << byte;
      }
    }
    // The space and the punctuation every face carries keep their characters.
    for (const char c : std::string_view(" ()-,./;:"))
      EXPECT_EQ(UnicodeGlyph(*mapped, char32_t(c)), UnicodeGlyph(file, char32_t(c))) << c;

    // The glyphs are the file's, drawn and measured alike.
    const QRawFont original(AsQByteArray(file), 48);
    const QRawFont ours(AsQByteArray(*mapped), 48);
    ASSERT_TRUE(original.isValid());
    ASSERT_TRUE(ours.isValid());
    EXPECT_EQ(ours.familyName(), original.familyName());
    for (const char* tag : {"glyf", "loca", "hmtx", "hhea", "maxp", "OS/2", "name", "post",
                            "GDEF", "GPOS", "GSUB", "kern", "gasp"})
      EXPECT_EQ(ours.fontTable(tag), original.fontTable(tag)) << tag;
    QByteArray head = ours.fontTable("head");
    QByteArray originalHead = original.fontTable("head");
    ASSERT_GE(head.size(), 12);
    ASSERT_EQ(head.size(), originalHead.size());
    head.replace(8, 4, QByteArray(4, '\0'));  // the whole-file checksum differs
    originalHead.replace(8, 4, QByteArray(4, '\0'));
    EXPECT_EQ(head, originalHead);
    for (const GlyphEntry& glyph : GlyphTable(face)) {
      const quint32 g = UnicodeGlyph(file, 0xF000 + glyph.byte);
      QPointF a;
      QPointF b;
      ASSERT_TRUE(original.advancesForGlyphIndexes(&g, &a, 1));
      ASSERT_TRUE(ours.advancesForGlyphIndexes(&g, &b, 1));
      EXPECT_EQ(a, b) << int(glyph.byte);
      const QPainterPath pa = original.pathForGlyph(g);
      const QPainterPath pb = ours.pathForGlyph(g);
      ASSERT_EQ(pa.elementCount(), pb.elementCount()) << int(glyph.byte);
      for (int i = 0; i < pa.elementCount(); ++i) {
        EXPECT_EQ(pa.elementAt(i).type, pb.elementAt(i).type) << int(glyph.byte);
        EXPECT_EQ(QPointF(pa.elementAt(i)), QPointF(pb.elementAt(i))) << int(glyph.byte);
      }
    }
  }
  // A letter is never reached through the code-page character of another
  // byte: é is 0xC9 of the first face, whose 0xE9 (code page: é) is ɛ; the
  // euro sign of 0x80 (ē) reaches nothing.
  const std::vector<std::uint8_t> file = FileBytes(GlyphFace::kPronunciation1);
  const auto mapped = WithLetterCharacterMap(GlyphFace::kPronunciation1, file);
  ASSERT_TRUE(mapped.has_value());
  EXPECT_EQ(UnicodeGlyph(file, U'\u00E9'), UnicodeGlyph(file, 0xF0E9));
  EXPECT_EQ(UnicodeGlyph(*mapped, U'\u00E9'), UnicodeGlyph(file, 0xF0C9));
  EXPECT_NE(UnicodeGlyph(file, U'\u20AC'), 0u);
  EXPECT_EQ(UnicodeGlyph(*mapped, U'\u20AC'), 0u);
}

// Damaged files, cut short or with fields overwritten: no read past the
// bytes, and a rebuilt font only from a file whose tables all fit.
TEST(FaceCharacterMap, DamagedFilesAreRefusedOrReadWithinTheirBytes) {
  const std::vector<std::uint8_t> good = FileBytes(GlyphFace::kSymbol);
  ASSERT_GT(good.size(), 64u) << "fonts not built in " << kFontDirectory.toStdString();
  const auto check = [](const std::vector<std::uint8_t>& bytes, const std::string& what) {
    // An exact copy, so that a read past its end is one past an allocation.
    const std::vector<std::uint8_t> copy(bytes);
    const auto mapped = WithLetterCharacterMap(GlyphFace::kSymbol, copy);
    for (char32_t c : {char32_t(0x20), char32_t(0xF0A4), char32_t(0x261E), char32_t(0xFFFF)})
      (void)UnicodeGlyph(copy, c);
    if (mapped) {
      EXPECT_NE(UnicodeGlyph(*mapped, 0xF0A4), 0u) << what;
    }
    return mapped.has_value();
  };
  EXPECT_TRUE(check(good, "whole"));
  // The last table ends where the file does: every shorter file is refused.
  for (std::size_t cut = 0; cut < good.size(); cut += cut < 256 ? 1 : 97) {
    const std::vector<std::uint8_t> bytes(good.begin(), good.begin() + std::ptrdiff_t(cut));
    EXPECT_FALSE(check(bytes, "cut at " + std::to_string(cut))) << cut;
  }
  const auto big16 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
  };
  const auto big32 = [&](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    big16(b, at, std::uint16_t(v >> 16));
    big16(b, at + 2, std::uint16_t(v));
  };
  const auto read32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
           (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
  };
  // Where the cmap table and its first subtable are.
  const std::size_t tables = (std::size_t(good[4]) << 8) | good[5];
  std::size_t cmap = 0;
  std::size_t cmapRecord = 0;
  for (std::size_t i = 0; i < tables; ++i) {
    if (read32(good, 12 + i * 16) == 0x636D6170) {
      cmapRecord = 12 + i * 16;
      cmap = read32(good, cmapRecord + 8);
    }
  }
  ASSERT_NE(cmap, 0u);
  const std::size_t subtable = cmap + read32(good, cmap + 8);
  struct Damage {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> apply;
  };
  const Damage damages[] = {
      {"another version", [&](auto& b) { big32(b, 0, 0x12345678); }},
      {"no tables", [&](auto& b) { big16(b, 4, 0); }},
      {"65535 tables", [&](auto& b) { big16(b, 4, 0xFFFF); }},
      {"a table past the end", [&](auto& b) { big32(b, cmapRecord + 8, 0xFFFFFF00u); }},
      {"a table longer than the file", [&](auto& b) { big32(b, cmapRecord + 12, 0xFFFFFFFFu); }},
      {"every table the whole file",
       [&](auto& b) {
         for (std::size_t i = 0; i < tables; ++i) {
           big32(b, 12 + i * 16 + 8, 0);
           big32(b, 12 + i * 16 + 12, std::uint32_t(b.size()));
         }
       }},
      {"65535 encoding records", [&](auto& b) { big16(b, cmap + 2, 0xFFFF); }},
      {"a subtable past the cmap", [&](auto& b) { big32(b, cmap + 8, 0x7FFFFFFF); }},
      {"an unknown format", [&](auto& b) {
         for (std::size_t i = 0; i < ((std::size_t(b[cmap + 2]) << 8) | b[cmap + 3]); ++i)
           big16(b, cmap + read32(b, cmap + 8 + i * 8), 99);
       }},
      {"32767 segments", [&](auto& b) { big16(b, subtable + 6, 0xFFFE); }},
      {"an odd segment count", [&](auto& b) { big16(b, subtable + 6, 7); }},
      {"range offsets far out",
       [&](auto& b) {
         const std::size_t segX2 = (std::size_t(b[subtable + 6]) << 8) | b[subtable + 7];
         for (std::size_t i = 0; i < segX2; i += 2) big16(b, subtable + 16 + 3 * segX2 + i, 0xFFF0);
       }},
      {"no glyphs in maxp",
       [&](auto& b) {
         for (std::size_t i = 0; i < tables; ++i)
           if (read32(b, 12 + i * 16) == 0x6D617870) big16(b, read32(b, 12 + i * 16 + 8) + 4, 0);
       }},
  };
  for (const Damage& damage : damages) {
    std::vector<std::uint8_t> bytes = good;
    damage.apply(bytes);
    check(bytes, damage.what);
  }
  // A file that is no font of ours: not mapped, so loaded as it is.
  EXPECT_FALSE(WithLetterCharacterMap(GlyphFace::kSymbol, std::vector<std::uint8_t>(4096, 0)));
}

// A GCIDE pronunciation and every glyph of the three faces, printed as the
// reader prints: pdftotext reads the letters the page shows.
TEST_F(PhoneticFontsTest, APrintedPronunciationReadsBackAsTheLettersItShows) {
  ASSERT_EQ(s_ids.size(), 3u) << "fonts not built in " << kFontDirectory.toStdString();
  for (const GlyphFace face : kFaces)
    if (!drawnFromBuiltFile(face))
      GTEST_SKIP() << FaceName(face) << " is drawn from another copy installed on this machine";
  TTMZWriter w;
  w.AddFont("Times New Roman", 16, 0);
  w.AddFont("QVN Pronunciation1", 80, 1);
  w.AddFont("QVN Pronunciation2", 80, 2);
  w.AddFont("QVN Symbol", 80, 3);
  w.AddColour(0, 0, 0);
  // "Ab´a·cus (ăb′ȧ-kŭs), n." as the compiler sets it: the headword's marks
  // and the pronunciation's letters in the first face, b in the text face.
  const std::pair<std::uint8_t, const char*> headline[] = {
      {0, "Ab"}, {1, "\xBF"}, {0, "a"}, {1, "\x95"}, {0, "cus ("}, {1, "\xC1"},
      {0, "b"},  {1, "\x27\xE0-k\xDAs"}, {0, "), n.\n"}};
  for (const auto& [font, text] : headline) {
    w.SetRun(font == 0 ? kBold : 0, 0, font, 24);
    w.Append(text);
  }
  std::set<std::string> letters;
  for (std::uint8_t k = 0; k < 3; ++k) {
    w.SetRun(0, 0, std::uint8_t(k + 1), 24);
    std::string bytes;
    for (const GlyphEntry& glyph : GlyphTable(kFaces[k])) {
      // Every glyph alone between spaces; the ones of several code points
      // have no one code point to be read back as (see above).
      if (glyph.text.size() != 1) continue;
      bytes += char(glyph.byte);
      bytes += ' ';
      letters.insert(Utf8(glyph.text));
    }
    w.Append(bytes + "\n");
  }
  w.EndEntry();
  TTMZFile document;
  ASSERT_EQ(document.OpenImage(w.Image()).code(), storage::kOk);
  const EntryLocation entry = LocateEntry(document, 0);
  exports::TEntryPrintout printout("abacus", &document, entry.position,
                                   entry.position + entry.length, nullptr, nullptr);
  const veltrix::testing::TempDir dir("phonetic-pdf");
  const std::string path = (dir.path() / "abacus.pdf").string();
  {
    QPdfWriter writer(QString::fromStdString(path));
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    ASSERT_TRUE(exports::PrintEntryPages(writer, 300, printout));
  }
  const std::string text =
      veltrix::testing::CommandOutput("pdftotext -enc UTF-8 '" + path + "' - 2>/dev/null");
  ASSERT_FALSE(text.empty()) << "pdftotext (poppler-utils) is needed";
  EXPECT_NE(text.find("Ab\u00B4a\u00B7cus (\u0103b\u2032\u0227-k\u016Ds), n."),
            std::string::npos)
      << text;
  // Glyphs evenly spaced read as one letter-spaced word in reading order;
  // the content stream's order keeps the spaces between them.
  const std::string raw =
      veltrix::testing::CommandOutput("pdftotext -raw -enc UTF-8 '" + path + "' - 2>/dev/null");
  std::set<std::string> read;
  std::istringstream words(raw);
  for (std::string word; words >> word;) read.insert(word);
  for (const std::string& letter : letters) EXPECT_TRUE(read.count(letter) != 0) << letter << raw;
}

}  // namespace
}  // namespace veltrix::document
