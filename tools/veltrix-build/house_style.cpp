#include "tools/veltrix-build/house_style.h"

#include "document/cp1252.h"
#include "document/glyphs.h"

namespace veltrix::build {

namespace {

namespace doc = veltrix::document;

// Font ids of the base table.
constexpr std::uint8_t kTextFont = 0;
// These ids are positions in m_faces as the constructor fills it, so both must change together.
constexpr std::uint8_t kPronunciation1Font = 2;
constexpr std::uint8_t kPronunciation2Font = 3;
constexpr std::uint8_t kSymbolFont = 4;

// Colour indices of the base table. The link colours are the ones nearest to
// pure green and pure blue, which is how the reader finds them.
constexpr std::uint8_t kBlack = 0;
// Positions in m_colours, tied to the constructor's order in the same way.
constexpr std::uint8_t kHeadwordRed = 1;
constexpr std::uint8_t kPronunciationGreen = 2;
constexpr std::uint8_t kCrossReferenceBlue = 3;

// The syllable dot and stress marks of a headword ("por·poise", "por´poise").
// Secondary stress is the same mark drawn without the headword's bold.
constexpr char32_t kSyllableDot = 0x00B7;
constexpr char32_t kStressMark = 0x00B4;
constexpr char32_t kSecondaryStressMark = 0x02CB;

// 22 half-points are 11 points, so headwords stand at 14 and quotations at 10.
constexpr std::uint8_t kTextSize = 22;  // half-points
constexpr std::uint8_t kHeadwordSize = 28;
constexpr std::uint8_t kQuotationSize = 20;

constexpr std::uint8_t kFamilyRoman = 16;
constexpr std::uint8_t kFamilySwiss = 32;
constexpr std::uint8_t kFamilyDecorative = 80;

// A letter of code page 1252: ASCII's, the accented ones from 0xC0 (not the
// signs × and ÷) and the few in 0x80-0x9F (š œ ž ÿ and their capitals).
bool IsCp1252Letter(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
         (b >= 0xC0 && b != 0xD7 && b != 0xF7) || b == 0x8A || b == 0x8C || b == 0x8E ||
         b == 0x9A || b == 0x9C || b == 0x9E || b == 0x9F;
}

// Decodes one code point; returns the bytes it took (at least 1: a malformed
// byte reads as U+FFFD, which no table holds).
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& c) {
  // A result of 0 means nothing could be decoded; stepping one byte instead keeps the callers'
  // loops moving forward.
  const std::size_t n = doc::decodeUtf8(s.substr(i), c);
  if (n != 0) return n;
  c = 0xFFFD;
  return 1;
}

bool EncodeCp1252(char32_t c, std::uint8_t& byte) {
  // Tab is the only control character let through; a newline, for instance, ends as '?' in
  // ToCp1252.
  if (c == U'\t') {
    byte = 0x09;
    return true;
  }
  return c >= 0x20 && doc::unicodeToCp1252(c, byte);
}

}  // namespace

// Nothing is composed here: "e" followed by U+0301 gives a plain "e", while the single letter
// U+00E9 keeps its accent. A dropped combining mark is not counted in stats.replaced; a '?' is.
std::string ToCp1252(std::string_view utf8, TextStats& stats) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    i += DecodeUtf8(utf8, i, c);
    std::uint8_t b = 0;
    if (EncodeCp1252(c, b)) {
      out += static_cast<char>(b);
    } else if (c >= 0x300 && c < 0x370) {
      // A combining mark the code page cannot carry: the base letter stands alone.
    } else {
      out += '?';
      ++stats.replaced;
    }
  }
  return out;
}

std::string FromCp1252(std::string_view bytes) {
  return doc::cp1252ToUtf8(bytes);
}

HouseStyle::HouseStyle() {
  m_faces = {"Times New Roman", "Arial", "QVN Pronunciation1", "QVN Pronunciation2", "QVN Symbol"};
  m_families = {kFamilyRoman, kFamilySwiss, kFamilyDecorative, kFamilyDecorative,
                kFamilyDecorative};
  m_colours = {0x000000, 0xC00000, 0x008000, 0x0000FF};
}

int HouseStyle::FontId(std::string_view face) const {
  for (std::size_t i = 0; i < m_faces.size(); ++i)
    if (m_faces[i] == face) return static_cast<int>(i);
  return -1;
}

int HouseStyle::ColourIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
  // Packed as 0xRRGGBB, the form m_colours holds: 192, 0, 0 gives 0xC00000, index 1.
  const std::uint32_t rgb = (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
  for (std::size_t i = 0; i < m_colours.size(); ++i)
    if (m_colours[i] == rgb) return static_cast<int>(i);
  return -1;
}

void HouseStyle::Collect(const std::vector<Paragraph>& paragraphs) {
  for (const Paragraph& p : paragraphs) {
    for (const Span& s : p.spans) {
      // Indices must fit a byte, so the tables stop at 255 entries. A face or colour that finds no
      // room is skipped, and Attributes then keeps the role's own.
      if (!s.face.empty() && FontId(s.face) < 0 && m_faces.size() < 255) {
        m_faces.push_back(s.face);
        // m_families runs parallel to m_faces, so each new face needs its family here.
        m_families.push_back(kFamilySwiss);
      }
      if (s.hasColour && ColourIndex(s.red, s.green, s.blue) < 0 && m_colours.size() < 255)
        m_colours.push_back((std::uint32_t{s.red} << 16) | (std::uint32_t{s.green} << 8) | s.blue);
    }
  }
}

// A dictd entry holds no paragraphs, so this finds nothing in it; its converted paragraphs have to
// go through the overload above.
void HouseStyle::Collect(const Entry& entry) {
  Collect(entry.paragraphs);
}

document::TTMZWriter HouseStyle::NewDocument() const {
  document::TTMZWriter writer;
  for (std::size_t i = 0; i < m_faces.size(); ++i)
    writer.AddFont(m_faces[i], m_families[i], static_cast<int>(i));
  // Colours are added without an id, so their order alone ties them to our indices.
  for (std::uint32_t rgb : m_colours)
    writer.AddColour(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                     static_cast<std::uint8_t>(rgb));
  return writer;
}

HouseStyle::RunAttributes HouseStyle::Attributes(const Span& span) const {
  RunAttributes a{0, kBlack, kTextFont, kTextSize};
  switch (span.role) {
    case Role::kText:
    case Role::kTab:
      break;
    case Role::kHeadword:
      a.style = doc::kBold;
      a.colour = kHeadwordRed;
      a.size = kHeadwordSize;
      break;
    case Role::kRunIn:
      a.style = doc::kBold;
      a.colour = kHeadwordRed;
      break;
    case Role::kPronunciation:
      a.colour = kPronunciationGreen;
      break;
    case Role::kCrossReference:
      a.colour = kCrossReferenceBlue;
      break;
    case Role::kSenseNumber:
    case Role::kDefinedPhrase:
      a.style = doc::kBold;
      break;
    case Role::kLabel:
      a.style = doc::kItalic;
      break;
    case Role::kQuotation:
      a.size = kQuotationSize;
      break;
    case Role::kAuthor:
      a.style = doc::kSmallCaps;
      a.size = kQuotationSize;
      break;
    case Role::kAbbreviationMark:
      a.colour = kCrossReferenceBlue;
      a.font = kSymbolFont;
      break;
  }
  a.style |= span.style;
  if (!span.face.empty()) {
    const int id = FontId(span.face);
    if (id >= 0) a.font = static_cast<std::uint8_t>(id);
  }
  if (span.size != 0) a.size = span.size;
  if (span.hasColour) {
    const int index = ColourIndex(span.red, span.green, span.blue);
    if (index >= 0) a.colour = static_cast<std::uint8_t>(index);
  }
  return a;
}

void HouseStyle::WriteParagraphs(const std::vector<Paragraph>& paragraphs,
                                 document::TTMZWriter& writer, TextStats& stats) const {
  bool first = true;
  for (const Paragraph& p : paragraphs) {
    if (!first) writer.Append("\n");
    first = false;
    writer.SetParagraph(p.firstIndent, p.leftIndent, p.rightIndent);
    for (const Span& span : p.spans) {
      const RunAttributes a = Attributes(span);
      if (span.role == Role::kAbbreviationMark) {
        writer.SetRun(a.style, a.colour, kSymbolFont, a.size);
        writer.Append("\xA4");
        continue;
      }
      // The span's own face unless a letter needs one of the phonetic faces.
      const auto special = doc::FaceByName(m_faces[a.font]);
      std::string piece;
      int pieceFont = -1;
      bool pieceUtf8 = false;
      const auto flush = [&] {
        if (piece.empty()) return;
        const std::uint8_t style =
            pieceUtf8 ? static_cast<std::uint8_t>(a.style | doc::kUtf8Text) : a.style;
        writer.SetRun(style, a.colour, static_cast<std::uint8_t>(pieceFont), a.size);
        writer.Append(piece);
        piece.clear();
      };
      // Text the code page and the phonetic faces cannot hold goes into a
      // UTF-8 run of the span's face (an ordinary one: a special face's
      // bytes are its glyphs). ASCII reads alike in both kinds of run, so it
      // stays in the run it follows; combining marks stay with their letter.
      const int utf8Font = special ? kTextFont : a.font;
      const auto appendUtf8 = [&](std::string_view bytes) {
        if (!pieceUtf8 || pieceFont != utf8Font) {
          flush();
          pieceFont = utf8Font;
          pieceUtf8 = true;
        }
        piece += bytes;
      };
      const std::string_view text = span.text;
      for (std::size_t i = 0; i < text.size();) {
        std::uint8_t byte = 0;
        int font = a.font;
        std::size_t used = 0;
        char32_t mark = 0;
        const std::size_t markLength = DecodeUtf8(text, i, mark);
        const bool headword = span.role == Role::kHeadword || span.role == Role::kRunIn;
        if (headword && mark == kSecondaryStressMark) {
          flush();
          writer.SetRun(static_cast<std::uint8_t>(a.style & ~doc::kBold), a.colour,
                        kPronunciation1Font, a.size);
          writer.Append("\xBF");
          pieceFont = -1;
          pieceUtf8 = false;
          i += markLength;
          continue;
        }
        if (headword && (mark == kSyllableDot || mark == kStressMark)) {
          // Inside a headword these are the bytes a double-click, the
          // occurrence index and query marking step over.
          byte = mark == kSyllableDot ? 0x95 : 0xBF;
          font = kPronunciation1Font;
          used = markLength;
        } else if (special) {
          used = doc::MatchGlyphUtf8(*special, text.substr(i), byte);
        } else {
          char32_t c = 0;
          const std::size_t n = DecodeUtf8(text, i, c);
          if (pieceUtf8 && pieceFont == utf8Font && c >= 0x20 && c < 0x7F) {
            appendUtf8(text.substr(i, n));
            i += n;
            continue;
          }
          if (pieceUtf8 && pieceFont == utf8Font && doc::isCombiningMark(c)) {
            appendUtf8(text.substr(i, n));
            i += n;
            continue;
          }
          if (EncodeCp1252(c, byte)) {
            used = n;
          } else if (((pieceUtf8 && pieceFont == utf8Font) ||
                      (m_lettersInUtf8 && (c < 0x250 || c > 0x2FF))) &&
                     span.role != Role::kPronunciation) {
            // Inside text of another script a letter such as ę stays in its
            // word's face rather than borrowing a phonetic glyph; so does
            // every letter but IPA's where the headwords are UTF-8, and the
            // letters of its word before it come along ("bia" of "białym"),
            // so that the word is one run to shape, measure and print.
            if (!pieceUtf8 && pieceFont == utf8Font) {
              std::size_t start = piece.size();
              while (start > 0 && IsCp1252Letter(static_cast<std::uint8_t>(piece[start - 1])))
                --start;
              if (start < piece.size()) {
                const std::string before = doc::cp1252ToUtf8(std::string_view(piece).substr(start));
                piece.resize(start);
                appendUtf8(before);
              }
            }
            appendUtf8(text.substr(i, n));
            i += n;
            continue;
          } else if ((used = doc::MatchGlyphUtf8(doc::GlyphFace::kPronunciation1, text.substr(i),
                                                 byte)) > 0) {
            font = kPronunciation1Font;
          } else if ((used = doc::MatchGlyphUtf8(doc::GlyphFace::kPronunciation2, text.substr(i),
                                                 byte)) > 0) {
            font = kPronunciation2Font;
          } else if (c >= 0x300 && c < 0x370) {
            i += n;  // a lone combining mark: the base letter stands alone
            continue;
          }
        }
        if (used == 0) {
          char32_t c = 0;
          used = DecodeUtf8(text, i, c);
          if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            i += used;  // a control character: nothing to draw
            continue;
          }
          // Damage in the source is U+FFFD: the stand-in that shows it.
          if (c == 0xFFFD) ++stats.replaced;
          std::string utf8;
          doc::appendUtf8(c, utf8);
          appendUtf8(utf8);
          i += used;
          continue;
        }
        if (font != pieceFont || pieceUtf8) {
          flush();
          pieceFont = font;
          pieceUtf8 = false;
        }
        piece += static_cast<char>(byte);
        i += used;
      }
      flush();
    }
  }
}

}  // namespace veltrix::build
