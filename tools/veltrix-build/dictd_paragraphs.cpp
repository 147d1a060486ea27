#include "tools/veltrix-build/dictd_paragraphs.h"

#include <cctype>
#include <cstddef>

#include "tools/veltrix-build/dictd_notation.h"

namespace veltrix::build::paragraphs {

using notation::IsSourceTag;
using notation::StartsWith;
using notation::Trim;

std::size_t WordCount(std::string_view s) {
  std::size_t n = 0;
  bool inWord = false;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\t';
    if (!blank && !inWord) ++n;
    inWord = !blank;
  }
  return n;
}

void AppendJoined(std::string& text, std::string_view piece) {
  if (piece.empty()) return;
  if (!text.empty()) {
    // A word hyphenated across a line break stays hyphenated: the source
    // wraps only at spaces, so a line-final hyphen is part of the word. A
    // line-final dash ("adv. --") is not.
    if (text.back() != '-' || (text.size() >= 2 && text[text.size() - 2] == '-')) text += ' ';
  }
  text.append(piece);
}

namespace {

std::size_t IndentOf(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

// "(a) ": a sub-sense letter.
bool IsSubSenseStart(std::string_view s) {
  return s.size() > 3 && s[0] == '(' && std::islower(static_cast<unsigned char>(s[1])) &&
         s[2] == ')' && s[3] == ' ';
}

// "1. ", "12. ", and WordNet's "n 1: ", "2: ".
bool IsSenseStart(std::string_view s) {
  std::size_t i = 0;
  // WordNet part-of-speech prefix.
  for (std::string_view pos : {"n ", "v ", "adj ", "adv ", "a ", "r ", "s "}) {
    if (StartsWith(s, pos) && s.size() > pos.size() &&
        std::isdigit(static_cast<unsigned char>(s[pos.size()]))) {
      i = pos.size();
      break;
    }
  }
  const std::size_t digits = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i == digits || i - digits > 3 || i >= s.size()) return false;
  return (s[i] == '.' || s[i] == ':') && (i + 1 == s.size() || s[i + 1] == ' ');
}

// Removes the source attributions from joined text, wherever they stand
// ("... whale. [1913 Webster]", "1944[MW10]", an attribution split over two lines).
std::string WithoutSourceTags(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '[') {
      const std::size_t close = s.find_first_of("[]", i + 1);
      if (close != std::string_view::npos && s[close] == ']' &&
          IsSourceTag(s.substr(i, close - i + 1))) {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        i = close + 1;
        continue;
      }
    }
    out += s[i++];
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Removes a source attribution that ends a line ("... whale. [1913 Webster]").
std::string_view WithoutTrailingSourceTag(std::string_view s) {
  if (s.empty() || s.back() != ']') return s;
  const std::size_t open = s.rfind('[');
  if (open == std::string_view::npos || !IsSourceTag(s.substr(open))) return s;
  return Trim(s.substr(0, open));
}

// The last line of a definition sometimes carries the next headword after
// its attribution ("Syn: archegoniate. [1913 Webster] archegoniate").
std::string_view WithoutStrayWordsAfterLastTag(std::string_view s) {
  const std::size_t open = s.rfind('[');
  if (open == std::string_view::npos) return s;
  const std::size_t close = s.find(']', open);
  if (close == std::string_view::npos || !IsSourceTag(s.substr(open, close - open + 1))) return s;
  const std::string_view rest = Trim(s.substr(close + 1));
  if (rest.empty() || StartsWith(rest, "--") ||
      rest.find_first_of(".,;:()\"") != std::string_view::npos)
    return s;
  std::size_t words = 1;
  for (char c : rest) words += c == ' ' ? 1 : 0;
  return words <= 3 ? Trim(s.substr(0, open)) : s;
}

// Joins a line of a quotation: one that starts with a capital letter begins a
// new line of the quotation (verse keeps its lines), others continue it.
void AppendQuoteLine(std::string& quote, std::string_view piece) {
  if (!quote.empty() && !piece.empty() && std::isupper(static_cast<unsigned char>(piece[0]))) {
    quote += '\n';
    quote.append(piece);
    return;
  }
  AppendJoined(quote, piece);
}

// Splits "quoted text     --Author." at the attribution.
void SplitAuthor(std::string_view content, std::string& quote, std::string& author) {
  std::size_t at = content.find("--");
  while (at != std::string_view::npos) {
    const bool afterGap = at == 0 || content[at - 1] == ' ';
    const bool beforeWord =
        at + 2 < content.size() && content[at + 2] != ' ' && content[at + 2] != '-';
    if (afterGap && beforeWord) break;
    at = content.find("--", at + 2);
  }
  if (at == std::string_view::npos) {
    AppendQuoteLine(quote, content);
    return;
  }
  AppendQuoteLine(quote, Trim(content.substr(0, at)));
  AppendJoined(author, Trim(content.substr(at + 2)));
}

// A line's text (trimmed, not empty) without its attributions: "[1913
// Webster]" stands on a line of its own or ends one, and on the `last` line of
// a definition may be followed by stray words.
std::string_view WithoutAttributions(std::string_view trimmed, bool last) {
  std::string_view content =
      WithoutTrailingSourceTag(last ? WithoutStrayWordsAfterLastTag(trimmed) : trimmed);
  // "[1913 Webster] aeolotropic": a tag with a stray word after it.
  if (!content.empty() && content.front() == '[') {
    const std::size_t close = content.find(']');
    if (close != std::string_view::npos && IsSourceTag(content.substr(0, close + 1))) {
      const std::string_view rest = Trim(content.substr(close + 1));
      content = WordCount(rest) <= 1 ? std::string_view() : rest;
    }
  }
  return content;
}

// A headword line shorter than this (bytes) was not wrapped.
constexpr std::size_t kShortHeadLine = 40;

// Where the text of a sense line indented by `indent` starts after its number
// ("adj 1: "): its continuation lines line up with it.
std::size_t SenseTextColumn(std::string_view content, std::size_t indent) {
  std::size_t at = content.find_first_of(".:");
  if (at == std::string_view::npos) return indent;
  ++at;
  while (at < content.size() && content[at] == ' ') ++at;
  return indent + at;
}

// FreeDict's headword line, "word /pronunciation/" with a part of speech
// after it ("<n>"): a line of its own, never joined to the translation below,
// as no line of its entry is joined to the one above.
bool IsPronouncedHeadLine(std::string_view line) {
  const std::size_t slash = line.find(" /");
  if (slash == std::string_view::npos || slash == 0) return false;
  if (line.back() == '/') return line.size() > slash + 3;
  return line.back() == '>' && line.find("/ <", slash + 2) != std::string_view::npos;
}

}  // namespace

std::vector<RawParagraph> SplitParagraphs(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  std::vector<RawParagraph> out;
  RawParagraph current;
  bool open = false;
  std::size_t quoteIndent = 0;
  std::size_t paragraphIndent =
      0;                       // first-line indent of the last paragraph that is not a quotation
  std::size_t textColumn = 0;  // where its text starts after a sense number ("adj 1: ")
  // A short headword line, followed by a line that starts where it starts,
  // is the headword (and pronunciation) alone: a word and its pronunciation
  // above its translation in the FreeDict databases, an element's name above
  // its symbol in The Elements. A wrapped headword line is long; GCIDE's,
  // with its headword forms between backslashes, goes on in the first column
  // even when short ("goldenrod \gold"en*rod`\, golden-rod" above
  // "\gold"en-rod`\ ..."), so such a line is never taken for one alone, nor
  // one above a line that starts with a form ("antidisestablishmentarianism"
  // above "\an`ti*dis`es*tab`lish*men*ta"ri*an*ism\").
  std::size_t headIndent = 0;
  bool shortHead = false;
  const auto flush = [&] {
    if (current.text.find('[') != std::string::npos) current.text = WithoutSourceTags(current.text);
    if (current.author.find('[') != std::string::npos)
      current.author = WithoutSourceTags(current.author);
    if (open && (!current.text.empty() || !current.author.empty()))
      out.push_back(std::move(current));
    current = RawParagraph{};
    open = false;
  };
  // FreeDict writes a translation or a gloss a line (its lines are not
  // wrapped): after its headword line each line is a paragraph of its own.
  bool lineByLine = false;
  std::size_t lastLine = lines.size();
  while (lastLine > 0 && Trim(lines[lastLine - 1]).empty()) --lastLine;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    const std::size_t indent = IndentOf(line);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty()) {
      flush();
      continue;
    }
    const std::string_view content = WithoutAttributions(trimmed, n + 1 == lastLine);
    if (content.empty()) continue;
    if (out.empty() && !open) {
      current.kind = Kind::kHead;
      open = true;
      current.text = std::string(content);
      headIndent = indent;
      shortHead = content.size() < kShortHeadLine && content.find('\\') == std::string_view::npos;
      if (IsPronouncedHeadLine(content)) {
        flush();
        lineByLine = true;
      }
      continue;
    }
    if (current.kind == Kind::kQuotation && open && indent >= quoteIndent) {
      // Attribution continued far to the right ("(Matt. xv." / "14.)").
      if (!current.author.empty() && indent >= 30) {
        AppendJoined(current.author, content);
      } else {
        SplitAuthor(content, current.text, current.author);
      }
      continue;
    }
    Kind kind = Kind::kBody;
    bool starts = true;
    // A line that starts with a cross reference continues the sentence of the
    // line above; only after a blank line does it start a phrase of its own.
    if (IsSenseStart(content))
      kind = Kind::kSense;
    else if (IsSubSenseStart(content))
      kind = Kind::kSubSense;
    else if (StartsWith(content, "Note:"))
      kind = Kind::kNote;
    else if (StartsWith(content, "Syn.") || StartsWith(content, "Syn:"))
      kind = Kind::kSynonyms;
    else if (content.front() == '{' && indent <= 4 && !open)
      kind = Kind::kPhrase;
    else if (open && current.kind == Kind::kHead && shortHead && indent == headIndent &&
             content.front() != '\\')
      kind = Kind::kBody;  // the headword alone on its line, the text below it
    else if (!(out.empty() && current.kind == Kind::kHead) && indent >= 9 &&
             indent >= paragraphIndent + 7 && !(open && indent == textColumn))
      kind = Kind::kQuotation;
    else
      starts = !open || lineByLine;
    if (starts) {
      flush();
      current.kind = kind;
      open = true;
      if (kind != Kind::kQuotation) {
        paragraphIndent = indent;
        textColumn = kind == Kind::kSense ? SenseTextColumn(content, indent) : indent;
      }
      if (kind == Kind::kQuotation) {
        quoteIndent = indent;
        SplitAuthor(content, current.text, current.author);
      } else {
        current.text = std::string(content);
      }
    } else {
      AppendJoined(current.text, content);
    }
  }
  flush();
  return out;
}

}  // namespace veltrix::build::paragraphs
