#include "export/clipboard_forms.h"

#include <gtest/gtest.h>

#include <string>

#include "document/tmz_writer.h"
#include "tests/document/loaded_document.h"

namespace veltrix::exports {
namespace {

using document::TTMZFile;
using document::TTMZWriter;

using document::testing::Load;

// A headword in bold blue, a pronunciation in the first special face, text
// that looks like markup and RTF, an indented second paragraph in small
// capitals, and a superscript.
TTMZWriter EntryWriter() {
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddFont("QVN Pronunciation1", 16, 1);
  writer.AddColour(0, 0, 0);
  writer.AddColour(0, 0, 255);
  writer.SetRun(document::kBold, 1, 0, 24);
  writer.Append("whale");
  writer.SetRun(0, 0, 1, 20);
  writer.Append("\xD2");  // o with macron in the pronunciation face
  writer.SetRun(document::kItalic, 0, 0, 20);
  writer.Append(" <b>&\"'{\\par}\x01\xE9\n");
  writer.SetParagraph(-200, 400, 100);
  writer.SetRun(document::kSmallCaps | document::kUnderline, 0, 0, 20);
  writer.Append("sea\t");
  writer.SetRun(document::kSuperscript, 0, 0, 20);
  writer.AppendEntry("2");
  return writer;
}

TTMZWriter CopyrightWriter() {
  TTMZWriter writer;
  writer.AddFont("Arial", 32, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(0, 0, 0, 16);
  writer.AppendEntry("cover");
  writer.AppendEntry("\xA9 Orvandel");
  return writer;
}

TEST(ClipboardForms, MakeTheThreeFormsOfTheEntryAndTheNotice) {
  const TTMZFile entry = Load(EntryWriter());
  const TTMZFile copyright = Load(CopyrightWriter());
  const ExportPart tail = CopyrightPart(copyright);
  const auto forms = ExportClipboardForms(EntryPart(entry, 0), &tail);
  ASSERT_TRUE(forms.has_value());

  // Unicode text: the special face through its glyph letter, code page 1252
  // through the table, the control byte gone.
  EXPECT_EQ(forms->text, "whale\xC5\x8D <b>&\"'{\\par}\xC3\xA9\nsea\t2\n\n\xC2\xA9 Orvandel");

  // The RTF is exactly the converter's.
  const auto rtf = ExportRtf(EntryPart(entry, 0), &tail);
  ASSERT_TRUE(rtf.has_value());
  EXPECT_EQ(forms->rtf, *rtf);

  const std::string& html = forms->html;
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  // Markup in the entry's text is text.
  EXPECT_NE(html.find(" &lt;b&gt;&amp;&quot;&#39;{\\par}\xC3\xA9</span></p>"), std::string::npos)
      << html;
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(html.find('\x01'), std::string::npos);
  EXPECT_NE(html.find("font-weight:bold"), std::string::npos);
  EXPECT_NE(html.find("color:#0000ff;font-weight:bold\">whale</span>"), std::string::npos) << html;
  EXPECT_NE(html.find("font-size:12pt"), std::string::npos);
  EXPECT_NE(html.find("font-style:italic"), std::string::npos);
  EXPECT_NE(html.find("text-decoration:underline;font-variant:small-caps\">sea\t</span>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("vertical-align:super\">2</span>"), std::string::npos);
  // The second paragraph's indents as margins, in points.
  EXPECT_NE(html.find("<p style=\"margin:0;margin-left:20pt;margin-right:5pt;text-indent:-10pt\">"),
            std::string::npos)
      << html;
  // The notice after an empty paragraph.
  EXPECT_NE(html.find("&nbsp;</p>\n<p"), std::string::npos);
  EXPECT_NE(html.find("\xC2\xA9 Orvandel</span></p>"), std::string::npos);
}

TEST(ClipboardForms, KeepAFaceNameFromBreakingOutOfItsStyle) {
  TTMZWriter writer;
  writer.AddFont("Evil';\"><script>", 32, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(0, 0, 0, 20);
  writer.AppendEntry("x");
  const TTMZFile entry = Load(writer);
  const std::string html = ExportHtml(EntryPart(entry, 0), nullptr);
  EXPECT_NE(html.find("font-family:'Evilscript',sans-serif"), std::string::npos) << html;
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(ClipboardForms, PartToUtf8KeepsEveryByteAsOneCharacter) {
  const TTMZFile entry = Load(EntryWriter());
  const ExportPart part = EntryPart(entry, 0);
  const std::string text = PartToUtf8(ExportPart{part.document, part.position, 6});
  EXPECT_EQ(text, "whale\xC5\x8D");
  // A part past the text is cut to it.
  EXPECT_EQ(PartToUtf8(ExportPart{&entry, 100000, 5}), "");
}

// An entry whose second run is UTF-8: Russian, Greek, Arabic and Hindi
// letters, a code-page letter, a damaged byte and one cut by the run's end.
TTMZFile Utf8Entry() {
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(document::kBold, 0, 0, 24);
  writer.Append("cat ");
  writer.SetRun(document::kUtf8Text, 0, 0, 20);
  writer.Append("\xD0\xBA\xD0\xBE\xD1\x82 \xCE\xB3\xCE\xAC \xD9\x82\xD8\xB7\xD8\xA9 "
                "\xE0\xA4\xAC \xC3\xA9 \xFF<\xD0");
  writer.SetRun(0, 0, 0, 20);
  writer.AppendEntry("\xE9");
  return Load(writer);
}

TEST(Utf8RunForms, TextHtmlRtfAndSevenBitTextCarryTheLetters) {
  const TTMZFile entry = Utf8Entry();
  const std::string letters =
      "\xD0\xBA\xD0\xBE\xD1\x82 \xCE\xB3\xCE\xAC \xD9\x82\xD8\xB7\xD8\xA9 "
      "\xE0\xA4\xAC \xC3\xA9 \xEF\xBF\xBD";
  const auto forms = ExportClipboardForms(EntryPart(entry, 0), nullptr);
  ASSERT_TRUE(forms.has_value());
  // Damage shows as U+FFFD; the byte cut by the run's end too, and the next
  // run's code-page letter is still itself.
  EXPECT_EQ(forms->text, "cat " + letters + "<\xEF\xBF\xBD\xC3\xA9");
  EXPECT_NE(forms->html.find(letters + "&lt;\xEF\xBF\xBD"), std::string::npos) << forms->html;
  const std::string rtf(forms->rtf.begin(), forms->rtf.end());
  EXPECT_NE(rtf.find("\\u1082k\\u1086o\\u1090t \\u947g\\u940a \\u1602?\\u1591?\\u1577? "
                     "\\u2348? \\'e9 \\u-3?<\\u-3?"),
            std::string::npos)
      << rtf;
  const auto text = ExportText(EntryPart(entry, 0), nullptr);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "cat kot ga   e <e");
}

TEST(Utf8RunForms, ARightToLeftParagraphIsMarkedSoInTheHtml) {
  // "Book" over "الكتاب", and a selection that starts inside the Arabic.
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(0, 0, 0, 20);
  writer.Append("Book\n");
  writer.SetRun(document::kUtf8Text, 0, 0, 20);
  writer.AppendEntry("\xD8\xA7\xD9\x84\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8 2");
  const TTMZFile entry = Load(writer);
  const auto forms = ExportClipboardForms(EntryPart(entry, 0), nullptr);
  ASSERT_TRUE(forms.has_value());
  const std::size_t book = forms->html.find(">Book<");
  const std::size_t arabic = forms->html.find("<p dir=\"rtl\"");
  ASSERT_NE(book, std::string::npos) << forms->html;
  ASSERT_NE(arabic, std::string::npos) << forms->html;
  EXPECT_LT(book, arabic);
  EXPECT_EQ(forms->html.find("<p dir=\"rtl\""), forms->html.rfind("<p dir=\"rtl\""));
  const auto part = ExportClipboardForms(ExportPart{&entry, 9, 6}, nullptr);
  ASSERT_TRUE(part.has_value());
  EXPECT_NE(part->html.find("<p dir=\"rtl\""), std::string::npos) << part->html;
}

}  // namespace
}  // namespace veltrix::exports
