/*
 * Parses dictionary source text into a SourceDocument. ParseSource walks the lines: directives
 * starting with '%' set fields or open entries, and other lines are joined into a pending
 * paragraph. A finished paragraph goes through AppendParagraph to InlineParser, which turns its
 * braces into spans. Errors climb the same way, gaining a column in the inline parser and a file
 * and line in ParseSource. The SourceDocument methods at the end trace entries back to their
 * source line and fetch ranges of dictd text.
 */
#include "tools/veltrix-build/source_format.h"

#include <algorithm>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "document/tmz_file.h"
#include "tools/veltrix-build/dictd.h"

namespace veltrix::build {

namespace {

namespace doc = veltrix::document;

// Groups open inside one another at most this deep; the parser recurses per group.
constexpr int kMaxNesting = 64;

// A carriage return is dropped only at the end, which lets files with CRLF line ends parse like
// the others. The result is a view into the caller's text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The whole string must be the number: from_chars skips no spaces and takes no '+', and the test
// on `end` refuses "12x". `value` is left alone on failure.
bool ParseInt(std::string_view s, long min, long max, long& value) {
  long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return false;
  value = v;
  return true;
}

// The attributes in force at a point of the markup.
struct State {
  Role role = Role::kText;
  std::uint8_t style = 0;
  std::string face;
  // 0 means no {size} is in force; the markup itself accepts only 2 and up.
  std::uint8_t size = 0;
  // Tells an explicit black, 0,0,0, from no colour at all.
  bool hasColour = false;
  std::uint8_t red = 0, green = 0, blue = 0;
};

// A recursive descent parser with one cursor, m_pos, shared by all methods. Group reads text and
// calls Open at each '{'; Open reads the name and calls Group for the contents. Each leaves the
// cursor just past what it consumed. An object serves for one Run, since the cursor is not reset,
// and after a failure the spans already emitted stay in the paragraph.
class InlineParser {
 public:
  InlineParser(std::string_view text, Paragraph& p, std::string& error)
      : m_text(text), m_p(p), m_error(error) {}

  bool Run() {
    State base;
    if (!Group(base, false)) return false;
    // At the top level Group stops on a '}' without consuming it, so text left over here means a
    // stray brace.
    if (m_pos < m_text.size()) return Fail("unmatched '}'");
    return true;
  }

 private:
  // The column counts bytes from 1 in the text given to the parser. For body text that is the
  // joined paragraph, so it can run past the end of the paragraph's first source line.
  bool Fail(const std::string& what) {
    m_error = what + " at column " + std::to_string(m_pos + 1);
    return false;
  }

  // Text with the same attributes as the last span is added to it: "{b one}{b two}" yields a
  // single bold span "onetwo". Tabs and abbreviation marks are kept out of this, so each stays a
  // span of its own.
  void Emit(const State& s, std::string text) {
    if (text.empty()) return;
    if (!m_p.spans.empty()) {
      Span& last = m_p.spans.back();
      if (last.role == s.role && last.style == s.style && last.face == s.face &&
          last.size == s.size && last.hasColour == s.hasColour && last.red == s.red &&
          last.green == s.green && last.blue == s.blue && s.role != Role::kTab &&
          s.role != Role::kAbbreviationMark) {
        last.text += text;
        return;
      }
    }
    Span span;
    span.role = s.role;
    span.text = std::move(text);
    span.style = s.style;
    span.face = s.face;
    span.size = s.size;
    span.hasColour = s.hasColour;
    span.red = s.red;
    span.green = s.green;
    span.blue = s.blue;
    m_p.spans.push_back(std::move(span));
  }

  // Reads text and groups until the end, or until the '}' that closes a group.
  bool Group(const State& state, bool nested) {
    std::string text;
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      // Only the two braces and the backslash can be escaped. The cursor still stands on the
      // backslash when either error is reported.
      if (c == '\\') {
        if (m_pos + 1 >= m_text.size()) return Fail("'\\' at the end of a line");
        const char next = m_text[m_pos + 1];
        if (next != '{' && next != '}' && next != '\\') return Fail("unknown escape");
        text += next;
        m_pos += 2;
        continue;
      }
      if (c == '}') {
        if (!nested) return true;  // Run() reports it
        Emit(state, std::move(text));
        ++m_pos;
        return true;
      }
      if (c == '{') {
        // The text so far belongs to the outer attributes and must be emitted before the group
        // adds its own spans, or their order would be wrong. The clear is needed because a
        // moved-from string has no promised content.
        Emit(state, std::move(text));
        text.clear();
        // Tested before recursing: 64 open groups are accepted and the 65th '{' fails, which
        // bounds the use of the stack.
        if (m_depth == kMaxNesting)
          return Fail("groups nested deeper than " + std::to_string(kMaxNesting));
        ++m_pos;
        ++m_depth;
        const bool opened = Open(state);
        --m_depth;
        if (!opened) return false;
        continue;
      }
      text += c;
      ++m_pos;
    }
    // The text ran out inside a group.
    if (nested) return Fail("'{' without its '}'");
    Emit(state, std::move(text));
    return true;
  }

  // Stops before a space or brace without consuming it. The result can be empty, as for "{}",
  // which Open then refuses as unknown markup.
  std::string_view Word() {
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] != ' ' && m_text[m_pos] != '}' &&
           m_text[m_pos] != '{')
      ++m_pos;
    return m_text.substr(start, m_pos - start);
  }

  // Takes only the separator, so further spaces are text: "{b  x}" holds " x".
  void SkipOneSpace() {
    if (m_pos < m_text.size() && m_text[m_pos] == ' ') ++m_pos;
  }

  // Called with the cursor just past the '{'; on success it has consumed the matching '}' too.
  bool Open(const State& outer) {
    const std::string_view name = Word();
    // Changes are made to a copy, so the outer attributes are back in force once the group closes.
    State s = outer;
    // These two stand for a single mark and must close at once; even "{tab }" is refused. The mark
    // keeps the style, face, size and colour around it.
    if (name == "tab" || name == "abbr") {
      if (m_pos >= m_text.size() || m_text[m_pos] != '}')
        return Fail("{" + std::string(name) + "} takes no text");
      ++m_pos;
      State mark = outer;
      mark.role = name == "tab" ? Role::kTab : Role::kAbbreviationMark;
      Emit(mark, name == "tab" ? "\t" : "\xC2\xA4");
      return true;
    }
    // Style bits add up, so "{b {i x}}" is bold and italic, while a role replaces the outer one.
    if (name == "b")
      s.style |= doc::kBold;
    else if (name == "i")
      s.style |= doc::kItalic;
    else if (name == "u")
      s.style |= doc::kUnderline;
    else if (name == "s")
      s.style |= doc::kStrikeOut;
    else if (name == "sup")
      s.style |= doc::kSuperscript;
    else if (name == "sub")
      s.style |= doc::kSubscript;
    else if (name == "sc")
      s.style |= doc::kSmallCaps;
    else if (name == "hw")
      s.role = Role::kHeadword;
    else if (name == "pron")
      s.role = Role::kPronunciation;
    else if (name == "xref" || name == "see" || name == "seealso") {
      s.role = Role::kCrossReference;
      SkipOneSpace();
      // The reader drops this prefix (in any case) before it looks the rest up.
      if (name != "xref") Emit(s, name == "see" ? "See " : "See also ");
      return CrossReference(s);
    } else if (name == "font") {
      SkipOneSpace();
      if (m_pos >= m_text.size() || m_text[m_pos] != '"')
        return Fail("{font} needs a quoted face name");
      // The name runs to the next quote, with no escapes; braces and spaces inside it are part of
      // the name.
      const std::size_t close = m_text.find('"', m_pos + 1);
      if (close == std::string_view::npos) return Fail("unterminated face name");
      s.face = std::string(m_text.substr(m_pos + 1, close - m_pos - 1));
      if (s.face.empty() || s.face.size() > 255) return Fail("bad face name");
      m_pos = close + 1;
    } else if (name == "size") {
      SkipOneSpace();
      long v = 0;
      // In half-points, so "{size 24 text}" sets 12 point.
      if (!ParseInt(Word(), 2, 255, v)) return Fail("{size} needs half-points from 2 to 255");
      s.size = static_cast<std::uint8_t>(v);
    } else if (name == "colour" || name == "color") {
      SkipOneSpace();
      const std::string_view rgb = Word();
      long r = 0, g = 0, bl = 0;
      // When the first comma is missing, c1 + 1 would wrap to 0, so npos is passed on and c2
      // becomes npos too. A fourth number is refused as well: "1,2,3,4" leaves "3,4" for blue,
      // which is not a number.
      const std::size_t c1 = rgb.find(','),
                        c2 = rgb.find(',', c1 == std::string_view::npos ? c1 : c1 + 1);
      if (c1 == std::string_view::npos || c2 == std::string_view::npos ||
          !ParseInt(rgb.substr(0, c1), 0, 255, r) ||
          !ParseInt(rgb.substr(c1 + 1, c2 - c1 - 1), 0, 255, g) ||
          !ParseInt(rgb.substr(c2 + 1), 0, 255, bl))
        return Fail("{colour} needs R,G,B from 0 to 255");
      s.hasColour = true;
      s.red = static_cast<std::uint8_t>(r);
      s.green = static_cast<std::uint8_t>(g);
      s.blue = static_cast<std::uint8_t>(bl);
    } else {
      return Fail("unknown markup {" + std::string(name) + "}");
    }
    // Drops the space that ended the name or its argument, so "{b word}" holds "word" without a
    // leading space.
    SkipOneSpace();
    return Group(s, true);
  }

  // {xref word^2}: the word, then a superscript homograph number.
  bool CrossReference(const State& s) {
    // Reads straight to the first '}' instead of going through Group, so backslash escapes are not
    // interpreted here.
    const std::size_t close = m_text.find('}', m_pos);
    if (close == std::string_view::npos) return Fail("'{' without its '}'");
    const std::string_view body = m_text.substr(m_pos, close - m_pos);
    if (body.find('{') != std::string_view::npos)
      return Fail("a cross reference holds plain text only");
    // "{xref lead^2}" gives the span "lead" and a superscript span "2", both as cross references.
    // The last caret counts, and what follows it must be a number from 1 to 99.
    const std::size_t caret = body.rfind('^');
    if (caret != std::string_view::npos) {
      long digit = 0;
      if (!ParseInt(body.substr(caret + 1), 1, 99, digit)) return Fail("bad homograph number");
      Emit(s, std::string(body.substr(0, caret)));
      State sup = s;
      sup.style |= doc::kSuperscript;
      Emit(sup, std::string(body.substr(caret + 1)));
    } else {
      Emit(s, std::string(body));
    }
    m_pos = close + 1;
    return true;
  }

  // The text is only viewed, and the paragraph and error string are references, so all three must
  // outlive the parser.
  std::string_view m_text;
  std::size_t m_pos = 0;
  int m_depth = 0;  // groups open around m_pos
  Paragraph& m_p;
  std::string& m_error;
};

bool HasHeadwordSpan(const Entry& e) {
  for (const Paragraph& p : e.paragraphs)
    for (const Span& s : p.spans)
      if (s.role == Role::kHeadword) return true;
  return false;
}

// "%name argument": the directive's name and its argument (trimmed, empty
// when there is none).
std::pair<std::string_view, std::string_view> SplitDirective(std::string_view line) {
  // Expects a trimmed line that starts with '%'. "%entry cat" has its space at 6, which gives
  // "entry" and "cat". Only a space separates the two; a tab stays part of the name.
  const std::size_t space = line.find(' ');
  const std::string_view directive =
      line.substr(1, space == std::string_view::npos ? line.size() - 1 : space - 1);
  const std::string_view arg =
      space == std::string_view::npos ? std::string_view() : Trim(line.substr(space + 1));
  return {directive, arg};
}

// A file name is resolved in the source file's folder and must stay inside it.
bool InsideSourceFolder(std::string_view name) {
  // Normalising first exposes hidden climbs: "a/../../x" becomes "../x" and is refused, while
  // "a/../b.png" becomes "b.png" and passes. The test for an empty path must come before
  // *path.begin().
  const std::filesystem::path path = std::filesystem::path(name).lexically_normal();
  return !(path.is_absolute() || path.empty() || *path.begin() == "..");
}

// Puts the entry's first headword, as its headword span, before its text
// when the text has none.
void GiveHeadwordSpan(Entry& entry) {
  // A headword span in any paragraph counts, not just one in the first.
  if (HasHeadwordSpan(entry)) return;
  Span head;
  head.role = Role::kHeadword;
  // Needs at least one headword; ParseSource adds it when it opens the entry.
  head.text = entry.headwords.front();
  if (entry.paragraphs.empty()) entry.paragraphs.emplace_back();
  auto& spans = entry.paragraphs.front().spans;
  // The space goes in first and the headword before it, giving headword, space, text. An entry
  // without text gets the headword alone.
  if (!spans.empty()) {
    Span space;
    space.text = " ";
    spans.insert(spans.begin(), space);
  }
  spans.insert(spans.begin(), head);
}

// The indents of "%indent first=N left=N right=N" (twips, each optional);
// false on anything else. Those not named are 0.
bool ParseIndents(std::string_view arg, Paragraph& indents) {
  // Starting from a fresh paragraph means each %indent replaces all three values, and one without
  // arguments sets them back to 0.
  indents = Paragraph{};
  std::size_t i = 0;
  while (i < arg.size()) {
    std::size_t e = arg.find(' ', i);
    if (e == std::string_view::npos) e = arg.size();
    const std::string_view item = arg.substr(i, e - i);
    i = e + 1;
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    long v = 0;
    // The limits keep the casts to 16 bits below from losing anything; 14400 twips are 10 inches.
    if (eq == std::string_view::npos || !ParseInt(item.substr(eq + 1), -14400, 14400, v))
      return false;
    const std::string_view key = item.substr(0, eq);
    if (key == "first")
      indents.firstIndent = static_cast<std::int16_t>(v);
    else if (key == "left")
      indents.leftIndent = static_cast<std::int16_t>(v);
    else if (key == "right")
      indents.rightIndent = static_cast<std::int16_t>(v);
    else
      return false;
  }
  return true;
}

}  // namespace

// Adds to the spans `paragraph` already has, and the first new text may join the last of them if
// the attributes match.
bool ParseInlineMarkup(std::string_view text, Paragraph& paragraph, std::string& error) {
  return InlineParser(text, paragraph, error).Run();
}

namespace {

// Appends the paragraph of `body` (inline markup) with the indents of `indents`.
bool AppendParagraph(std::string_view body, const Paragraph& indents, std::vector<Paragraph>& into,
                     std::string& error) {
  // Built apart from `into`, so a paragraph with bad markup is never added to it. Only the indents
  // are taken from `indents`.
  Paragraph p;
  p.firstIndent = indents.firstIndent;
  p.leftIndent = indents.leftIndent;
  p.rightIndent = indents.rightIndent;
  if (!ParseInlineMarkup(body, p, error)) return false;
  into.push_back(std::move(p));
  return true;
}

}  // namespace

bool ParseSource(std::string_view text, const std::string& fileName, SourceDocument& out,
                 std::string& error) {
  // Only %entry adds to out.entries, and it sets this pointer and `target` anew right after doing
  // so. Growing the entries anywhere else could leave both dangling.
  Entry* entry = nullptr;
  std::vector<Paragraph>* target = nullptr;  // where body paragraphs go
  std::string pending;                       // joined lines of the open paragraph
  // The first line of the open paragraph, used for its errors, since by the time it is parsed
  // lineNo has moved on.
  unsigned pendingLine = 0;
  Paragraph indents;  // indents of paragraphs to come
  unsigned lineNo = 0;

  const auto fail = [&](unsigned line, const std::string& what) {
    error = fileName + ":" + std::to_string(line) + ": " + what;
    return false;
  };
  // Ends the open paragraph, if there is one. It uses the indents as they stand, so it must run
  // before a directive changes them.
  const auto flush = [&]() -> bool {
    if (pending.empty()) return true;
    if (target == nullptr) return fail(pendingLine, "text before the first %entry");
    std::string what;
    if (!AppendParagraph(pending, indents, *target, what)) return fail(pendingLine, what);
    pending.clear();
    return true;
  };
  const auto finishEntry = [&]() {
    if (entry != nullptr) GiveHeadwordSpan(*entry);
  };
  // For notices and lists that belong to the document: no entry is needed, and %indent has no
  // effect on them.
  const auto oneLineParagraph = [&](std::string_view body, std::vector<Paragraph>& into) -> bool {
    std::string what;
    return AppendParagraph(body, Paragraph{}, into, what) || fail(lineNo, what);
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    const std::string_view line = Trim(raw);
    // Tested before the comment check, so a NUL is refused in a comment too.
    if (line.find('\0') != std::string_view::npos) return fail(lineNo, "NUL byte in the source");
    // A comment does not end a paragraph: "one", "# note", "two" still join as "one two". A blank
    // line does end it.
    if (!line.empty() && line.front() == '#') continue;
    if (line.empty()) {
      if (!flush()) return false;
      continue;
    }
    // Lines are joined with one space before the markup is parsed, so a group may open on one line
    // and close on a later one.
    if (line.front() != '%') {
      if (pending.empty())
        pendingLine = lineNo;
      else
        pending += ' ';
      pending.append(line);
      continue;
    }
    // Every directive ends the open paragraph, whatever it turns out to be.
    if (!flush()) return false;
    const auto [directive, arg] = SplitDirective(line);
    if (directive == "entry") {
      if (arg.empty()) return fail(lineNo, "%entry needs a headword");
      // The previous entry must be completed before the next line adds a new one, as that may
      // invalidate `entry`.
      finishEntry();
      out.entries.emplace_back();
      entry = &out.entries.back();
      entry->headwords.emplace_back(arg);
      entry->originFile = out.OriginFile(fileName);
      entry->originLine = static_cast<std::uint32_t>(lineNo);
      target = &entry->paragraphs;
      // Indents do not carry over from one entry to the next.
      indents = Paragraph{};
    } else if (directive == "also") {
      if (entry == nullptr || arg.empty())
        return fail(lineNo, "%also needs an entry and a headword");
      entry->headwords.emplace_back(arg);
    } else if (directive == "picture") {
      if (entry == nullptr || arg.empty())
        return fail(lineNo, "%picture needs an entry and a file");
      // Only the name is checked here; the file is not opened.
      if (!InsideSourceFolder(arg))
        return fail(lineNo,
                    "%picture names a file outside the source's folder: " + std::string(arg));
      entry->picture = std::string(arg);
    } else if (directive == "say") {
      if (entry == nullptr || arg.empty()) return fail(lineNo, "%say needs an entry and a text");
      entry->soundText = std::string(arg);
    } else if (directive == "indent") {
      if (!ParseIndents(arg, indents))
        return fail(lineNo, "%indent takes first=, left= and right= in twips");
    } else if (directive == "title") {
      out.title = std::string(arg);
    } else if (directive == "language") {
      // Checks the form alone, one to three letters from a to z, not whether such a code exists.
      if (arg.empty() || arg.size() > 3 ||
          !std::all_of(arg.begin(), arg.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return fail(lineNo, "%language takes an ISO 639 code of small letters (rus, ell)");
      out.language = std::string(arg);
    } else if (directive == "copyright") {
      if (!oneLineParagraph(arg, out.copyrightNotice)) return false;
    } else if (directive == "copyright-page") {
      if (!oneLineParagraph(arg, out.copyrightPage)) return false;
    } else if (directive == "abbreviation") {
      if (!oneLineParagraph(arg, out.abbreviations)) return false;
    } else {
      return fail(lineNo, "unknown directive %" + std::string(directive));
    }
  }
  // The last paragraph and the last entry have no following line to close them, so both are
  // finished here.
  if (!flush()) return false;
  finishEntry();
  return true;
}

std::string SourceDocument::Origin(const Entry& entry) const {
  // An index outside the list gives an empty string instead of a bad access.
  if (entry.originFile >= originFiles.size()) return {};
  return originFiles[entry.originFile] + ":" + std::to_string(entry.originLine);
}

// Only the last name is compared, so a run of entries from one file shares an index. Files a, b
// and a again take indexes 0, 1 and 2.
std::uint32_t SourceDocument::OriginFile(const std::string& file) {
  if (originFiles.empty() || originFiles.back() != file) originFiles.push_back(file);
  return static_cast<std::uint32_t>(originFiles.size() - 1);
}

// The result points into dictdText or into `converted`, so it is valid only while that string is
// unchanged. An offset past the end of dictdText makes substr throw; a length that is too long is
// cut short.
std::string_view SourceDocument::DictdRange(std::uint64_t offset, std::uint64_t length,
                                            std::string& converted) const {
  const std::string_view text = std::string_view(dictdText).substr(offset, length);
  // The database the range begins in.
  const auto after =
      std::upper_bound(latin1Text.begin(), latin1Text.end(), offset,
                       [](std::uint64_t at, const std::pair<std::uint64_t, std::uint64_t>& r) {
                         return at < r.first;
                       });
  if (after == latin1Text.begin() || offset >= std::prev(after)->second) return text;
  // AppendLatin1AsUtf8 adds to the string, so text from an earlier call must go first.
  converted.clear();
  AppendLatin1AsUtf8(text, converted);
  return converted;
}

}  // namespace veltrix::build
