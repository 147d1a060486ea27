#pragma once
// What the compiler knows of an entry before it is typeset: paragraphs of
// spans that carry a role (headword, pronunciation, cross reference ...) and
// UTF-8 text. Both importers (our source format and dictd databases) produce
// it; one house style turns roles into fonts, colours and style bits, and the
// pronunciation spans into the phonetic faces where code page 1252 lacks a letter.

#include <cstdint>
#include <string>
#include <vector>

namespace veltrix::build {

enum class Role : std::uint8_t {
  kText,              // running text
  kHeadword,          // the entry's headword line: bold, red
  kRunIn,             // a derived form run into the entry: bold, red, text size
  kDefinedPhrase,     // a phrase the entry defines, run into its text: bold
  kPronunciation,     // pronunciation colour, phonetic faces where needed
  kCrossReference,    // cross-reference colour; looked up when clicked
  kSenseNumber,       // bold
  kLabel,             // italic: part of speech, usage labels
  kQuotation,         // quoted example text
  kAuthor,            // attribution of a quotation: small capitals
  kAbbreviationMark,  // the abbreviation-key mark of the symbol face
  kTab,               // one tab character
};

// Style bits on top of the role's own (the entry document's run style bits).
struct Span {
  Role role = Role::kText;
  std::string text;        // UTF-8
  std::uint8_t style = 0;  // extra style bits
  std::string face;        // explicit face, empty for the role's face
  std::uint8_t size = 0;   // explicit size in half-points, 0 for the role's size
  bool hasColour = false;  // explicit colour
  std::uint8_t red = 0, green = 0, blue = 0;
};

struct Paragraph {
  std::vector<Span> spans;
  std::int16_t firstIndent = 0;  // twips, added to leftIndent on the first line
  std::int16_t leftIndent = 0;
  std::int16_t rightIndent = 0;
};

struct Entry {
  // The first is the entry's own headword; the others are further headwords
  // that lead to the same entry (run-on phrases, variant spellings).
  std::vector<std::string> headwords;
  std::vector<Paragraph> paragraphs;
  std::string picture;    // children's dictionary: picture file, relative to the source
  std::string soundText;  // children's dictionary: what the recording says
  // Where it was read, for messages (SourceDocument::Origin gives "file:line"):
  // the file's index in SourceDocument::originFiles (kNoOrigin: none) and the line.
  std::uint32_t originFile = 0xFFFFFFFFu;
  std::uint32_t originLine = 0;
  // An entry of a dictd database holds no paragraphs but the byte range of its
  // definition in the database's text (SourceDocument::dictdText), converted
  // again when its document is written: the whole dictionary's paragraphs are
  // never held at once.
  std::uint64_t definitionOffset = 0;
  std::uint64_t definitionLength = 0;
};

// One paragraph of running text.
inline std::vector<Paragraph> TextParagraphs(const std::string& text) {
  Paragraph p;
  Span s;
  s.text = text;
  p.spans.push_back(s);
  return {p};
}

}  // namespace veltrix::build
