#include "tools/veltrix-build/dictd_entry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/cp1252.h"
#include "search/word_list.h"
#include "storage/ascii.h"
#include "tools/veltrix-build/dictd_greek.h"
#include "tools/veltrix-build/dictd_headwords.h"
#include "tools/veltrix-build/dictd_notation.h"
#include "tools/veltrix-build/dictd_paragraphs.h"
#include "tools/veltrix-build/house_style.h"

namespace veltrix::build {

using greek::HasGreekBreathing;
using greek::TransliterateGreek;
using notation::AnchorMarkupAt;
using notation::EndsWith;
using notation::IsLetter;
using notation::IsSourceTag;
using notation::NotationMarkAt;
using notation::StartsWith;
using notation::ToValidUtf8;
using notation::Trim;
using paragraphs::AppendJoined;
using paragraphs::Kind;
using paragraphs::RawParagraph;
using paragraphs::SplitParagraphs;
using paragraphs::WordCount;

namespace {

constexpr std::int16_t kIndentStep = 360;  // a quarter inch
constexpr std::size_t kMaxLinkWords = 6;   // a nested group longer than this is text, not a link

// The marks of the headword notation, and what a headword shows for them.
constexpr std::string_view kStressMark = "´";
constexpr std::string_view kSecondaryStressMark = "ˋ";  // drawn lighter by the house style
constexpr std::string_view kSyllableDot = "·";

// Turns " -- " into an em dash and "--" before a name into an attribution
// dash; "M`Culloch" is written with a turned comma.
std::string Dashes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      out += "—";
      ++i;
    } else if (s[i] == '`' && i > 0 && s[i - 1] == 'M' && i + 1 < s.size() &&
               std::isupper(static_cast<unsigned char>(s[i + 1]))) {
      out += "‘";
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsNotationMark(char c) {
  return c == '"' || c == '`' || c == '*';
}

// True when a letter is followed by a mark of the headword notation ("Beau\"ti*ful").
bool HasNotationMarks(std::string_view s) {
  for (std::size_t i = 1; i < s.size(); ++i)
    if (IsNotationMark(s[i]) && (IsLetter(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == ']'))
      return true;
  return false;
}

// Renders a syllabified form: '"' primary stress, '`' secondary stress, '*'
// syllable break. Accent codes are turned into letters first: "[\"i]" holds a '"'.
std::string Syllables(std::string_view notation, bool pronunciation) {
  const std::string s = ReplaceGcideCodes(notation);
  std::string out;
  for (char c : s) {
    if (c == '"')
      out += pronunciation ? "′" : kStressMark;
    else if (c == '`')
      out += pronunciation ? "″" : kSecondaryStressMark;
    else if (c == '*')
      out += pronunciation ? "-" : kSyllableDot;
    else
      out += c;
  }
  return out;
}

// A form in real letters without the notation's marks: "Ca`f['e]\"" -> "Café".
std::string PlainForm(std::string_view notation) {
  const std::string s = ReplaceGcideCodes(notation);
  std::string out;
  for (char c : s) {
    if (IsNotationMark(c)) continue;
    if ((c == ' ' || c == '\t') && (out.empty() || out.back() == ' ')) continue;
    out += c == '\t' ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The '}' that closes the '{' at `open`, counting nested pairs; npos when unbalanced.
std::size_t MatchingBrace(std::string_view s, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    if (s[i] == '{') ++depth;
    if (s[i] == '}' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

std::string WithoutBraces(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '{' && c != '}') out += c;
  return out;
}

// A word written in the headword notation ("A*larm\"ing*ly", "aard\"vark`").
// The converter and the check for leftovers read the notation through
// NotationMarkAt and GreekMarkAt.
bool IsNotationWord(std::string_view w) {
  for (std::size_t i = 1; i < w.size(); ++i)
    if (NotationMarkAt(w, i, true)) return true;
  return false;
}

// The end of the word that starts at `i`: letters, the notation's marks,
// apostrophes, inner hyphens and accent codes.
std::size_t NotationWordEnd(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const char c = s[i];
    // A UTF-8 continuation byte belongs to the character before it: a word
    // never ends inside one.
    const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (IsLetter(static_cast<unsigned char>(c)) || IsNotationMark(c) || c == '\'' || continuation) {
      ++i;
    } else if (c == '-' && i + 1 < s.size() && IsLetter(static_cast<unsigned char>(s[i + 1]))) {
      ++i;
    } else if (c == '[') {
      const std::size_t close = s.find(']', i + 1);
      if (close == std::string_view::npos || GcideCode(s.substr(i + 1, close - i - 1)).empty())
        break;
      i = close + 1;
    } else {
      break;
    }
  }
  return i;
}

class SpanBuilder {
 public:
  explicit SpanBuilder(Paragraph& p) : m_p(p) {}
  void Text(std::string_view s, Role role = Role::kText) {
    if (s.empty()) return;
    std::string text = ReplaceGcideCodes(s);
    if (role != Role::kPronunciation) text = Dashes(text);
    if (!m_p.spans.empty() && m_p.spans.back().role == role && m_p.spans.back().style == 0) {
      m_p.spans.back().text += text;
      return;
    }
    Span span;
    span.role = role;
    span.text = std::move(text);
    m_p.spans.push_back(std::move(span));
  }
  Role LastRole() const { return m_p.spans.empty() ? Role::kText : m_p.spans.back().role; }
  bool LastIsOnlySpaceAfter(Role role) const {
    return !m_p.spans.empty() && m_p.spans.back().role == role;
  }

 private:
  Paragraph& m_p;
};

bool IsLabelWord(std::string_view w) {
  static const std::array<std::string_view, 24> kWords = {
      "n.",      "v.",      "t.",    "i.",   "a.",   "adv.",  "prep.", "pron.",
      "conj.",   "interj.", "p.",    "pr.",  "imp.", "pl.",   "vb.",   "sing.",
      "superl.", "compar.", "pres.", "obs.", "fem.", "masc.", "adj.",  "prop."};
  for (auto k : kWords)
    if (w == k) return true;
  return false;
}

// Emits running text, italicising a part-of-speech run such as ", v. t." that
// follows the headword or a pronunciation.
void EmitWithLabels(SpanBuilder& b, std::string_view s, bool labelsAllowed) {
  if (!labelsAllowed) {
    b.Text(s);
    return;
  }
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ',' || s[i] == ' ')) ++i;
  std::size_t end = i;
  std::size_t scan = i;
  while (scan < s.size()) {
    std::size_t wordEnd = s.find_first_of(" ,;", scan);
    if (wordEnd == std::string_view::npos) wordEnd = s.size();
    const std::string_view word = s.substr(scan, wordEnd - scan);
    if (IsLabelWord(word)) {
      end = wordEnd;
    } else if (word != "&") {
      break;
    }
    scan = wordEnd;
    while (scan < s.size() && s[scan] == ' ') ++scan;
  }
  if (end == i) {
    b.Text(s);
    return;
  }
  b.Text(s.substr(0, i));
  b.Text(s.substr(i, end - i), Role::kLabel);
  b.Text(s.substr(end));
}

// A brace group: a cross reference, or a derived form run into the entry
// when it carries the headword notation ("-- {Beau\"ti*ful*ly}, adv."), or a
// phrase the entry defines (`defines`: "{Abacus harmonicus} (Mus.), ...").
void EmitLink(SpanBuilder& b, std::string_view text, bool defines = false) {
  if (HasNotationMarks(text))
    b.Text(Syllables(text, false), Role::kRunIn);
  else
    b.Text(text, defines ? Role::kDefinedPhrase : Role::kCrossReference);
}

// Text with brace groups inside a longer brace group: the groups become links,
// stray braces go.
void EmitBracedText(SpanBuilder& b, std::string_view s) {
  std::string plain;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '{') {
      const std::size_t close = MatchingBrace(s, i);
      if (close != std::string_view::npos) {
        b.Text(plain);
        plain.clear();
        EmitLink(b, WithoutBraces(s.substr(i + 1, close - i - 1)));
        i = close + 1;
        continue;
      }
    }
    if (s[i] != '{' && s[i] != '}') plain += s[i];
    ++i;
  }
  b.Text(plain);
}

// Drops the bare spelling the source writes before a marked form
// ("..., Cafeneh \Caf`e*neh\"\"), which would otherwise show the word twice.
void DropBareSpelling(std::string& plain, const std::string& form) {
  std::size_t words = WordCount(form);
  std::size_t from = plain.size();
  while (from > 0 && plain[from - 1] == ' ') --from;
  while (words > 0 && from > 0) {
    while (from > 0 && plain[from - 1] != ' ') --from;
    if (--words > 0)
      while (from > 0 && plain[from - 1] == ' ') --from;
  }
  if (words > 0) return;
  const std::string_view bare = Trim(std::string_view(plain).substr(from));
  if (!bare.empty() && DictdMatchKey(ReplaceGcideCodes(bare)) == DictdMatchKey(form))
    plain.resize(from);
}

void AddForm(std::vector<std::string>& list, std::string form) {
  if (form.empty() || WordCount(form) > kMaxLinkWords) return;
  if (std::find(list.begin(), list.end(), form) == list.end()) list.push_back(std::move(form));
}

// Parses the inline markup of one paragraph into spans and collects the forms
// it names into `forms`: the mark that opens a paragraph of its kind, then
// one pass over the text in which brace groups, headword forms,
// pronunciations and words in the notation each have a step of their own;
// the text between them is emitted as running text.
class InlineParser {
 public:
  InlineParser(std::string_view s, Kind kind, Paragraph& p, DictdForms* forms)
      : m_b(p), m_s(s), m_kind(kind), m_forms(forms), m_leadingPhrase(kind == Kind::kPhrase) {}
  InlineParser(const InlineParser&) = delete;
  InlineParser& operator=(const InlineParser&) = delete;

  void Run() {
    EmitParagraphMark();
    if (m_kind == Kind::kHead && WholeLineIsTheHeadword()) return;
    if (m_s.find_first_of("^~`") != std::string_view::npos || HasGreekBreathing(m_s)) {
      m_greek = TransliterateGreek(m_s);
      m_s = m_greek;
    }
    while (m_i < m_s.size()) {
      const char c = m_s[m_i];
      if (c == '{') {
        BraceGroup();
        continue;
      }
      if (c == '}') {
        ++m_i;  // so is a stray closing one
        continue;
      }
      if (m_leadingPhrase && c != ',' && c != ' ' && !StartsWith(m_s.substr(m_i), "or ") &&
          !StartsWith(m_s.substr(m_i), "and "))
        m_leadingPhrase = false;
      if (c == '\\') {
        HeadwordForm();
        continue;
      }
      if (c == '(' && (m_afterHead || m_kind == Kind::kHead) && Pronunciation()) continue;
      if (Word()) continue;
      m_plain += c;
      ++m_i;
    }
    FlushPlain();
  }

 private:
  void FlushPlain() {
    EmitWithLabels(m_b, m_plain, m_kind == Kind::kHead && m_afterHead);
    if (!m_plain.empty()) m_afterHead = false;
    m_plain.clear();
  }

  // The sense number, "Note:" or "Syn." that opens a paragraph of its kind.
  void EmitParagraphMark() {
    std::string_view& s = m_s;
    if (m_kind == Kind::kSense) {
      std::size_t end = s.find(' ');
      if (end == std::string_view::npos) end = s.size();
      std::string_view number = s.substr(0, end);
      // WordNet: "n 1:" keeps its part of speech as a label.
      if (number.size() <= 3 && std::isalpha(static_cast<unsigned char>(number[0])) &&
          end < s.size()) {
        m_b.Text(number, Role::kLabel);
        m_b.Text(" ");
        s.remove_prefix(end + 1);
        end = s.find(' ');
        if (end == std::string_view::npos) end = s.size();
        number = s.substr(0, end);
      }
      m_b.Text(number, Role::kSenseNumber);
      s.remove_prefix(number.size());
    } else if (m_kind == Kind::kSubSense) {
      m_b.Text(s.substr(0, 3), Role::kSenseNumber);
      s.remove_prefix(3);
    } else if (m_kind == Kind::kNote && StartsWith(s, "Note:")) {
      m_b.Text("Note:", Role::kSenseNumber);
      s.remove_prefix(5);
    } else if (m_kind == Kind::kSynonyms && (StartsWith(s, "Syn.") || StartsWith(s, "Syn:"))) {
      m_b.Text(s.substr(0, 4), Role::kSenseNumber);
      s.remove_prefix(4);
    }
  }

  // On the headword line, "Whale \Whale\, n.": the bare headword before the
  // syllabified form is dropped. True when the whole line is the headword
  // (WordNet and friends), which is then emitted.
  bool WholeLineIsTheHeadword() {
    const std::size_t slash = m_s.find('\\');
    if (slash != std::string_view::npos &&
        m_s.substr(0, slash).find('{') == std::string_view::npos) {
      m_s.remove_prefix(slash);
      return false;
    }
    if (slash != std::string_view::npos || m_s.find('{') != std::string_view::npos ||
        WordCount(m_s) > kMaxLinkWords)
      return false;
    const std::string head = PlainForm(m_s);
    // FreeDict's line is "word /pronunciation/ <part of speech>", the
    // translation joined to it: the word alone is the form.
    if (m_forms != nullptr) {
      const std::size_t pronunciation = head.find(" /");
      AddForm(m_forms->heads, pronunciation == std::string::npos
                                  ? head
                                  : std::string(Trim(head.substr(0, pronunciation))));
    }
    m_b.Text(head, Role::kHeadword);
    return true;
  }

  // At a '{': a cross reference, a run-in form or a defined phrase (see
  // EmitLink); an unbalanced brace is dropped.
  void BraceGroup() {
    const std::string_view s = m_s;
    const std::size_t close = MatchingBrace(s, m_i);
    if (close == std::string_view::npos) {
      ++m_i;
      return;
    }
    const std::string_view inner = s.substr(m_i + 1, close - m_i - 1);
    const std::string_view before = Trim(m_plain);
    const bool defines = m_kind != Kind::kHead && (m_leadingPhrase || EndsWith(before, "--"));
    if (m_forms != nullptr) {
      if (m_kind == Kind::kHead) {
        if (!EndsWith(before, "See") && !EndsWith(before, "see") && !EndsWith(before, "of") &&
            !EndsWith(before, "Cf.") && !EndsWith(before, "cf.") && !EndsWith(before, "from"))
          AddForm(m_forms->inflections, PlainForm(WithoutBraces(inner)));
      } else if (defines) {
        AddForm(m_forms->phrases, PlainForm(WithoutBraces(inner)));
      }
    }
    FlushPlain();
    if (inner.find('{') == std::string_view::npos)
      EmitLink(m_b, inner, defines);
    else if (WordCount(WithoutBraces(inner)) <= kMaxLinkWords)
      EmitLink(m_b, WithoutBraces(inner), defines);
    else
      EmitBracedText(m_b, inner);
    m_afterHead = true;
    m_i = close + 1;
    // "{Blessed}or {Blest}": the source leaves out the blank a word needs.
    if (m_i < s.size() && IsLetter(static_cast<unsigned char>(s[m_i])) &&
        (m_kind == Kind::kHead || StartsWith(s.substr(m_i), "or ") ||
         StartsWith(s.substr(m_i), "and ")))
      m_plain += ' ';
  }

  // At a '\\': a headword form; outside the headword line (a second entry the
  // source runs into the definition) it is a form run into the text.
  void HeadwordForm() {
    const std::string_view s = m_s;
    const std::size_t close = s.find('\\', m_i + 1);
    if (close != std::string_view::npos) {
      const std::string_view notation = s.substr(m_i + 1, close - m_i - 1);
      const std::string form = PlainForm(notation);
      DropBareSpelling(m_plain, form);
      if (m_forms != nullptr)
        AddForm(m_kind == Kind::kHead ? m_forms->heads : m_forms->phrases, form);
      FlushPlain();
      m_b.Text(Syllables(notation, false), m_kind == Kind::kHead ? Role::kHeadword : Role::kRunIn);
      m_afterHead = true;
      m_i = close + 1;
      // A part of speech glued to the form ("accoutred" + "adj.") gets its blank.
      if (m_i < s.size() && (IsLetter(static_cast<unsigned char>(s[m_i])) || s[m_i] == '('))
        m_plain += ' ';
      return;
    }
    ++m_i;  // a backslash without its pair is a slip of the source
    if (!m_plain.empty() && m_plain.back() == ' ' && m_i < s.size() && s[m_i] == ' ') ++m_i;
  }

  // At a '(' after a headword form or a cross-referenced inflection (or on
  // the headword line): a pronunciation, emitted; after a run-in form in
  // running text it carries stress marks. False when it is none.
  bool Pronunciation() {
    const std::string_view s = m_s;
    bool onlySpaces = true;
    for (char pc : m_plain) onlySpaces = onlySpaces && pc == ' ';
    const std::size_t close = s.find(')', m_i + 1);
    const std::string_view inside =
        close == std::string_view::npos ? std::string_view() : s.substr(m_i + 1, close - m_i - 1);
    const bool stressed =
        inside.find('"') != std::string_view::npos || inside.find('`') != std::string_view::npos;
    // A quoted remark ("(\"The term ...\" --Latham.)") or a headword form
    // in parentheses ("(or Gum ammoniac \\Gum` ...\\") is no pronunciation.
    // Nor is a subject label after the headword (the "(Zool.)" of Sea unicorn):
    // unstressed, a capital letter first and a full stop last.
    const bool label = !stressed && inside.size() > 1 && inside.front() >= 'A' &&
                       inside.front() <= 'Z' && inside.back() == '.';
    const bool notPronunciation = label || inside.find("--") != std::string_view::npos ||
                                  inside.find('\\') != std::string_view::npos;
    if (close == std::string_view::npos || notPronunciation ||
        !(stressed || inside.find('{') == std::string_view::npos) ||
        !(m_kind == Kind::kHead ? (m_afterHead && onlySpaces) || stressed
                                : m_afterHead && onlySpaces && stressed))
      return false;
    if (m_plain.empty() && m_b.LastRole() == Role::kHeadword) m_plain += ' ';
    m_plain += '(';
    FlushPlain();
    m_b.Text(Syllables(WithoutBraces(inside), true), Role::kPronunciation);
    m_plain += ')';
    FlushPlain();
    m_afterHead = true;
    m_i = close + 1;
    return true;
  }

  // A word that starts here, taken whole: a derived form run into the text
  // without braces ("— A*larm\"ing*ly, adv.") is emitted as one, any other
  // word joins the running text. A word may begin with an accent code
  // ("[.a]*d[=e]\"[-o]s"). False when no word starts here.
  bool Word() {
    const std::string_view s = m_s;
    const char c = s[m_i];
    const bool codeFirst = c == '[' && NotationWordEnd(s, m_i) > m_i;
    if (!(IsLetter(static_cast<unsigned char>(c)) || codeFirst) ||
        !(m_i == 0 || !IsLetter(static_cast<unsigned char>(s[m_i - 1]))))
      return false;
    const std::size_t end = NotationWordEnd(s, m_i);
    const std::string_view word = s.substr(m_i, end - m_i);
    m_i = end;
    if (!IsNotationWord(word)) {
      m_plain.append(word);
      return true;
    }
    FlushPlain();
    if (m_forms != nullptr && EndsWith(Trim(std::string_view(m_plain)), "--"))
      AddForm(m_forms->phrases, PlainForm(word));
    m_b.Text(Syllables(word, false), Role::kRunIn);
    m_afterHead = true;
    return true;
  }

  SpanBuilder m_b;
  std::string_view m_s;  // what is left of the paragraph's text (or of m_greek)
  Kind m_kind;
  DictdForms* m_forms;
  std::size_t m_i = 0;
  std::string m_plain;       // running text not emitted yet
  bool m_afterHead = false;  // the last thing emitted was a headword form or a pronunciation
  bool m_leadingPhrase;      // still in the phrases a phrase paragraph defines
  std::string m_greek;       // the text with its Greek transliterated, when it has any
};

void ParseInline(std::string_view s, Kind kind, Paragraph& p, DictdForms* forms) {
  InlineParser(s, kind, p, forms).Run();
}

std::string WithoutAnchors(std::string text) {
  if (text.find("href=") == std::string::npos && text.find("/a") == std::string::npos) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = AnchorMarkupAt(text, i); n > 0) {
      i += n;
      continue;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace

Entry ConvertDictdDefinition(std::string_view definition, DictdForms* forms) {
  const std::string text = WithoutAnchors(ToValidUtf8(definition));
  Entry entry;
  for (const RawParagraph& whole : SplitParagraphs(text)) {
    // A quotation of several verse lines becomes one paragraph per line; the
    // attribution follows the last.
    std::vector<RawParagraph> pieces;
    if (whole.kind == Kind::kQuotation) {
      std::size_t pos = 0;
      while (pos <= whole.text.size()) {
        std::size_t end = whole.text.find('\n', pos);
        if (end == std::string::npos) end = whole.text.size();
        RawParagraph line;
        line.kind = Kind::kQuotation;
        line.text = whole.text.substr(pos, end - pos);
        pieces.push_back(std::move(line));
        pos = end + 1;
      }
      pieces.back().author = whole.author;
    } else {
      pieces.push_back(whole);
    }
    for (const RawParagraph& raw : pieces) {
      Paragraph p;
      switch (raw.kind) {
        case Kind::kHead:
        case Kind::kBody:
          break;
        case Kind::kSense:
        case Kind::kPhrase:
          p.leftIndent = kIndentStep;
          p.firstIndent = -kIndentStep / 2;
          break;
        case Kind::kSubSense:
          p.leftIndent = 2 * kIndentStep;
          p.firstIndent = -kIndentStep / 2;
          break;
        case Kind::kNote:
        case Kind::kSynonyms:
          p.leftIndent = kIndentStep;
          break;
        case Kind::kQuotation:
          p.leftIndent = 3 * kIndentStep;
          p.rightIndent = kIndentStep;
          break;
      }
      ParseInline(raw.text, raw.kind, p, forms);
      if (raw.kind == Kind::kQuotation) {
        for (Span& span : p.spans)
          if (span.role == Role::kText) span.role = Role::kQuotation;
        if (!raw.author.empty()) {
          Span dash;
          dash.role = Role::kQuotation;
          dash.text = " —";
          p.spans.push_back(dash);
          // The attribution may run on into a cross reference or a run-in form.
          Paragraph author;
          ParseInline(raw.author, Kind::kBody, author, forms);
          for (Span& span : author.spans) {
            if (span.role == Role::kText) span.role = Role::kAuthor;
            p.spans.push_back(std::move(span));
          }
        }
      }
      if (!p.spans.empty()) entry.paragraphs.push_back(std::move(p));
    }
  }
  return entry;
}

Entry ConvertPlainText(std::string_view text) {
  const std::string valid = ToValidUtf8(text);
  Entry entry;
  Paragraph p;
  std::string joined;
  const auto flush = [&] {
    if (!joined.empty()) {
      Span span;
      span.text = std::move(joined);
      p.spans.push_back(std::move(span));
      entry.paragraphs.push_back(std::move(p));
    }
    p = Paragraph{};
    joined.clear();
  };
  std::size_t pos = 0;
  while (pos <= valid.size()) {
    std::size_t end = valid.find('\n', pos);
    if (end == std::string::npos) end = valid.size();
    const std::string_view line = Trim(std::string_view(valid).substr(pos, end - pos));
    if (line.empty())
      flush();
    else
      AppendJoined(joined, line);
    pos = end + 1;
  }
  flush();
  return entry;
}

}  // namespace veltrix::build
