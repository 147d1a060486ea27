// Rendering an entry with the Qt device offscreen: the text lands in the bands
// of the lines that the layout computed, inside the 2-pixel inset.

#include "document/render.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>

#include "document/qt_font_source.h"
#include "document/tmz_writer.h"
#include "tests/qt_application.h"

namespace veltrix::document {
namespace {

// Two entries in the house style: a bold headword, a pronunciation in the
// phonetic face, an italic part of speech, numbered senses with a hanging
// indent, a cross reference in blue; the first entry has an empty paragraph.
TTMZFile Fixture() {
  // SetRun takes style, colour, font and size. Colours are picked by the order they were added (0
  // black, 1 green, 2 blue) and fonts by the last argument of AddFont, so SetRun(0, 1, 2, 24) is
  // green text in the phonetic face. Sizes are half-points: 28 is 14 points.
  TTMZWriter w;
  w.AddFont("Times New Roman", 16, 0);
  w.AddFont("Arial", 32, 1);
  w.AddFont("QVN Pronunciation1", 80, 2);
  w.AddColour(0, 0, 0);
  w.AddColour(0, 128, 0);
  w.AddColour(0, 0, 255);
  w.SetParagraph(0, 0, 0);
  w.SetRun(kBold, 0, 1, 28);
  // The "a" is spelled \x61 because a plain "a" after \x95 would be read as another hex digit of
  // the escape. The word is 12 bytes long, which the highlight test relies on.
  w.Append("dic\x95tion\x95\x61ry");
  w.SetRun(0, 0, 0, 24);
  w.Append(" ");
  w.SetRun(0, 1, 2, 24);
  w.Append("dIk\xAE\x82-n\x80r-\xC8");
  w.SetRun(kItalic, 0, 0, 24);
  w.Append(" n.\n");
  w.Append("\n");
  // The negative first indent cancels the left one (-360 + 360 = 0), so the sense number starts at
  // the margin and the wrapped lines hang 360 twips in.
  w.SetParagraph(-360, 360, 0);
  w.SetRun(kBold, 0, 0, 24);
  w.Append("1.\t");
  w.SetRun(0, 0, 0, 24);
  w.Append(
      "A reference book containing an alphabetical list of words, with information "
      "given for each word, usually including meaning, pronunciation, and etymology.\n");
  w.SetRun(kBold, 0, 0, 24);
  w.Append("2.\t");
  w.SetRun(0, 0, 0, 24);
  w.Append(
      "A book listing the words of a language with their equivalents in another: a "
      "French-English dictionary. See ");
  w.SetRun(kSmallCaps, 2, 0, 24);
  w.Append("lexicon");
  w.SetRun(0, 0, 0, 24);
  w.Append(".");
  w.SetRun(0, 0, 0, 16);
  w.SetRun(kSuperscript, 0, 0, 24);
  w.Append("1");
  w.EndEntry();
  // Paragraph settings carry on past an entry's end, so the hanging indent has to be reset for the
  // second entry.
  w.SetParagraph(0, 0, 0);
  w.SetRun(kBold, 0, 1, 28);
  w.Append("lexicon");
  w.EndEntry();
  TTMZFile document;
  // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot be used in a
  // function that returns a value.
  EXPECT_EQ(document.OpenImage(w.Image()).code(), storage::kOk);
  return document;
}

// The mask drops the alpha byte of the QRgb, so only the colour channels decide.
bool IsWhite(QRgb pixel) {
  return (pixel & 0xFFFFFF) == 0xFFFFFF;
}

// Counts the pixels that are not pure white, so the soft edges of glyphs count too. Bottom and
// right are exclusive: rows 0 to 2 means rows 0 and 1. Rows are clamped to the image but columns
// are not, so callers must keep left and right within its width; a negative right stands for the
// full width.
int InkInRows(const QImage& image, int top, int bottom, int left = 0, int right = -1) {
  if (right < 0) right = image.width();
  int ink = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
    for (int x = left; x < right; ++x) ink += IsWhite(image.pixel(x, y)) ? 0 : 1;
  }
  return ink;
}

TEST(RenderEntry, DrawsEveryLineInTheBandTheLayoutGaveIt) {
  const TTMZFile document = Fixture();
  const RenderedEntry r = renderEntryWithLayout(document, 0, 400);
  ASSERT_FALSE(r.image.isNull());
  EXPECT_EQ(r.image.width(), 400);
  ASSERT_GE(r.lines.lines.size(), 6u);  // headword, empty paragraph, senses over several lines
  EXPECT_EQ(r.lines.lines[0].start, 0u);

  // The inset stays white.
  EXPECT_EQ(InkInRows(r.image, 0, 2), 0);
  EXPECT_EQ(InkInRows(r.image, 0, r.image.height(), 0, 2), 0);

  // The running top stays in logical units and is converted afresh for each line, so pixel
  // rounding does not add up down the page. One line's y1 is the next line's y0, and as the bottom
  // row is exclusive no row is counted twice.
  std::int64_t top = r.area.top;
  int bottomPixel = 0;
  for (std::size_t i = 0; i < r.lines.lines.size(); ++i) {
    const TLineRecord& line = r.lines.lines[i];
    const int y0 = r.mapping.toDeviceY(top);
    const int y1 = r.mapping.toDeviceY(top + line.height);
    const int ink = InkInRows(r.image, y0, y1);
    if (document.Text()[line.start] == kParagraphEnd) {
      EXPECT_EQ(ink, 0) << "the empty paragraph, line " << i;
    } else {
      EXPECT_GT(ink, 20) << "line " << i << " at rows " << y0 << "-" << y1;
    }
    top += line.height;
    bottomPixel = y1;
  }
  // Nothing below the last line, and the image ends just after it.
  EXPECT_EQ(InkInRows(r.image, bottomPixel + 1, r.image.height()), 0);
  EXPECT_LE(r.image.height() - bottomPixel, 4);
}

TEST(RenderEntry, ShowsTheRequestedEntryOnly) {
  const TTMZFile document = Fixture();
  const RenderedEntry r = renderEntryWithLayout(document, 1, 400);
  ASSERT_EQ(r.lines.lines.size(), 1u);
  EXPECT_GT(InkInRows(r.image, 0, r.image.height()), 20);

  // The fixture has only entries 0 and 1, so entry 5 must give a blank image that still has the
  // requested width.
  const QImage past = renderEntry(document, 5, 300);
  EXPECT_EQ(past.width(), 300);
  EXPECT_EQ(InkInRows(past, 0, past.height()), 0);
  const QImage empty = renderEntry(TTMZFile{}, 0, 300);
  EXPECT_EQ(InkInRows(empty, 0, empty.height()), 0);
}

TEST(RenderEntry, InvertsAHighlightedWord) {
  const TTMZFile document = Fixture();
  // The headword is ten letters and two \x95 marks, hence 12 bytes from position 0. The kSentinel
  // entry ends the list.
  const THighlight headword[] = {{0, 12}, {kSentinel, 0}};
  RenderOptions options;
  options.highlights = headword;
  const RenderedEntry plain = renderEntryWithLayout(document, 0, 400);
  const RenderedEntry marked = renderEntryWithLayout(document, 0, 400, options);
  // The band comes from the plain rendering and is applied to both images, which holds only as
  // long as highlighting leaves the layout unchanged.
  const int y0 = plain.mapping.toDeviceY(plain.area.top);
  const int y1 = plain.mapping.toDeviceY(plain.area.top + plain.lines.lines[0].height);
  // Inverted, the word's box is mostly dark: far more ink than the glyphs alone.
  EXPECT_GT(InkInRows(marked.image, y0, y1, 2, 60), 2 * InkInRows(plain.image, y0, y1, 2, 60));
}

TEST(RenderEntry, NarrowsTheFirstLinesBesideThePicture) {
  const TTMZFile document = Fixture();
  RenderOptions options;
  options.picture = QImage(150, 120, QImage::Format_RGB32);
  options.picture.fill(Qt::red);
  const RenderedEntry with = renderEntryWithLayout(document, 0, 400, options);
  const RenderedEntry without = renderEntryWithLayout(document, 0, 400);
  // Lines shortened by the picture wrap sooner, so the same text needs more of them.
  EXPECT_GT(with.lines.lines.size(), without.lines.lines.size());
  // The picture sits flush right below the 2-pixel inset: columns 250 to 399, rows 2 to 121. These
  // two pixels are its top right and bottom left corners, and the height of 124 is 2 + 120 + 2.
  EXPECT_EQ(with.image.pixel(399, 2), qRgb(255, 0, 0));
  EXPECT_EQ(with.image.pixel(250, 121), qRgb(255, 0, 0));
  EXPECT_GE(with.image.height(), 124);
}

TEST(QtFontSource, MeasuresRealFontsInLogicalUnitsAndFallsBackForMissingFaces) {
  // With no data fonts loaded, the phonetic checks further down go through the fallback face.
  EXPECT_TRUE(loadDataFonts(QStringLiteral("/nonexistent/data/")).empty());
  EXPECT_FALSE(isDataFaceLoaded(SpecialFace::kPronunciation1));

  QImage probe(1, 1, QImage::Format_RGB32);
  probe.setDotsPerMeterX(3780);  // 96 dots per inch: 15 twips per pixel
  probe.setDotsPerMeterY(3780);
  QtFontSource source(&probe, 1.0 / 15, 1.0 / 15);
  // Here the font number comes before the family, the reverse of AddFont. The phonetic face is
  // number 2 but second in the list, so a run's font has to be matched by number and not by
  // position.
  const std::vector<TFontEntry> fonts{{"Arial", 0, 32}, {"QVN Pronunciation1", 2, 80}};
  TSavedFontList cache;
  const TSavedFont& arial = GetFont(source, TTextRun{0, 0, 0, 0, 20}, fonts, cache, 10.0);
  ASSERT_NE(arial.font, nullptr);
  // A 10-point face has an ascent of roughly 9 points (180 twips).
  EXPECT_GT(arial.ascent, 150);
  EXPECT_LT(arial.ascent, 220);
  EXPECT_GT(arial.descent, 20);
  EXPECT_LT(arial.widths['i'], arial.widths['W']);
  EXPECT_EQ(arial.widths[kTab], arial.widths[kSpace]);  // control bytes show as spaces
  const TSavedFont& bold = GetFont(source, TTextRun{0, kBold, 0, 0, 20}, fonts, cache, 10.0);
  // arial is read again after another GetFont call on the same cache, so earlier references must
  // survive later additions.
  EXPECT_GT(bold.widths['m'], arial.widths['m']);

  const TSavedFont& phonetic = GetFont(source, TTextRun{0, 0, 0, 2, 20}, fonts, cache, 10.0);
  const auto* handle = dynamic_cast<const QtFontHandle*>(phonetic.font.get());
  ASSERT_NE(handle, nullptr);
  // A substitute face has no glyph of the phonetic set at byte 0x82, so the handle must map the
  // byte to the real Unicode letter.
  EXPECT_EQ(handle->characters[0x82], QChar(u'ə'));
  EXPECT_GT(phonetic.widths[0x82], 0);
  EXPECT_EQ(QtFontSource::familiesFor(QStringLiteral("Times New Roman"), 16),
            (QStringList{QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")}));
}

}  // namespace
}  // namespace veltrix::document
