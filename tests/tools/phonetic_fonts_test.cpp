// The three fonts that make_fonts.py builds, drawn and read as other programs
// do: through the typesetting engine, whose segments are clipped to their
// font boxes, and through the fonts' character maps.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "document/cp1252.h"
#include "document/glyphs.h"
#include "document/layout.h"
#include "document/qt_font_source.h"
#include "document/qt_text_device.h"
#include "document/tmz_writer.h"
#include "export/rtf_writer.h"
#include "tests/qt_application.h"

namespace veltrix::document {
namespace {

const QString kFontDirectory = QStringLiteral(VELTRIX_FONT_DIR "/");

QString FontPath(GlyphFace face) {
  return kFontDirectory + QString::fromLatin1(FontFileName(face).data(),
                                              static_cast<qsizetype>(FontFileName(face).size()));
}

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
  EXPECT_EQ(document.OpenImage(w.Image()), 0);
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
  ASSERT_EQ(document.OpenImage(w.Image()), 0);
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

}  // namespace
}  // namespace veltrix::document
