#include "tools/veltrix-build/dictd_entry.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "document/cp1252.h"

namespace veltrix::build {

namespace {

constexpr std::int16_t kIndentStep = 360;  // a quarter inch

// Valid UTF-8 in, valid UTF-8 out; a byte that does not start a valid sequence
// is read as code page 1252 (some databases carry such stray bytes).
std::string ToValidUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    char32_t c = 0;
    const std::size_t n = document::decodeUtf8(in.substr(i), c);
    if (n != 0) {
      out.append(in.substr(i, n));
      i += n;
    } else {
      document::appendUtf8(document::cp1252ToUnicode(static_cast<std::uint8_t>(in[i])), out);
      ++i;
    }
  }
  return out;
}

const std::unordered_map<std::string_view, std::string_view>& CodeTable() {
  static const std::unordered_map<std::string_view, std::string_view> table = {
      // Breves, macrons, dots: the pronunciation letters.
      {"a^", "ă"},
      {"e^", "ĕ"},
      {"i^", "ĭ"},
      {"o^", "ŏ"},
      {"u^", "ŭ"},
      {"y^", "y̆"},
      {"=a", "ā"},
      {"=e", "ē"},
      {"imac", "ī"},
      {"=i", "ī"},
      {"=o", "ō"},
      {"=u", "ū"},
      {"=y", "ȳ"},
      {"=ae", "æ"},
      {"=oo", "o͞o"},
      {"oo^", "o͝o"},
      {"oo", "o͞o"},
      {".a", "ȧ"},
      {".e", "ė"},
      {".i", "i"},
      {".o", "ȯ"},
      {".u", "ü"},
      {".n", "n"},
      {".r", "ṛ"},
      {".t", "ṭ"},
      {".s", "ṡ"},
      {".d", "ḍ"},
      {".h", "ḥ"},
      {".m", "ṁ"},
      {"-a", "a̤"},
      {"-e", "ė"},
      {"-i", "ĭ"},
      {"-o", "ȯ"},
      {"-u", "ü"},
      {"~e", "ẽ"},
      {"~n", "ñ"},
      {"~a", "ã"},
      {"~o", "õ"},
      {"~u", "ũ"},
      {"~i", "ĩ"},
      {"aum", "ä"},
      {"add", "ä"},
      {"udd", "ü"},
      {"asl", "ȧ"},
      {"ng", "ŋ"},
      {"th", "θ"},
      {"dsdot", "d"},
      {"nsm", "n"},
      // Accented letters of the European languages in etymologies.
      {"'a", "á"},
      {"'e", "é"},
      {"'i", "í"},
      {"'o", "ó"},
      {"'u", "ú"},
      {"'y", "ý"},
      {"'A", "Á"},
      {"'E", "É"},
      {"'I", "Í"},
      {"'O", "Ó"},
      {"'U", "Ú"},
      {"`a", "à"},
      {"`e", "è"},
      {"`i", "ì"},
      {"`o", "ò"},
      {"`u", "ù"},
      {"`A", "À"},
      {"`E", "È"},
      {"\"a", "ä"},
      {"\"e", "ë"},
      {"\"i", "ï"},
      {"\"o", "ö"},
      {"\"u", "ü"},
      {"\"y", "ÿ"},
      {"\"A", "Ä"},
      {"\"E", "Ë"},
      {"\"I", "Ï"},
      {"\"O", "Ö"},
      {"\"U", "Ü"},
      {"^a", "â"},
      {"^e", "ê"},
      {"^i", "î"},
      {"^o", "ô"},
      {"^u", "û"},
      {"^A", "Â"},
      {"^E", "Ê"},
      {",c", "ç"},
      {",C", "Ç"},
      {"*a", "å"},
      {"*A", "Å"},
      {"/o", "ø"},
      {"/O", "Ø"},
      {"ae", "æ"},
      {"AE", "Æ"},
      {"oe", "œ"},
      {"OE", "Œ"},
      {"ss", "ß"},
      {"eth", "ð"},
      {"ETH", "Ð"},
      {"thorn", "þ"},
      {"THORN", "Þ"},
      {"yogh", "gh"},
      {"YOGH", "Gh"},
      // Symbols.
      {"deg", "°"},
      {"root", "root "},
      {"sect", "§"},
      {"sec", "″"},
      {"min", "′"},
      {"prime", "′"},
      {"bprime", "″"},
      {"pounds", "£"},
      {"pound", "£"},
      {"cent", "¢"},
      {"frac12", "½"},
      {"frac14", "¼"},
      {"frac34", "¾"},
      {"frac13", "⅓"},
      {"frac23", "⅔"},
      {"frac18", "⅛"},
      {"times", "×"},
      {"divide", "÷"},
      {"plusmn", "±"},
      {"para", "¶"},
      {"dagger", "†"},
      {"ddagger", "‡"},
      {"flat", "(flat)"},
      {"sharp", "#"},
      {"natural", "(natural)"},
      {"crescent", "(crescent)"},
      {"male", "(male)"},
      {"female", "(female)"},
      {"mdash", "—"},
      {"ndash", "–"},
      {"middot", "·"},
      {"break", ""},
      {"hand", "☞"},
      {"infin", "∞"},
      {"bar", "|"},
      // Greek letters, transliterated: neither the code page nor the phonetic faces carry them.
      {"alpha", "a"},
      {"beta", "b"},
      {"gamma", "g"},
      {"delta", "d"},
      {"epsilon", "e"},
      {"zeta", "z"},
      {"eta", "ē"},
      {"theta", "th"},
      {"iota", "i"},
      {"kappa", "k"},
      {"lambda", "l"},
      {"mu", "m"},
      {"nu", "n"},
      {"xi", "x"},
      {"omicron", "o"},
      {"pi", "p"},
      {"rho", "r"},
      {"sigma", "s"},
      {"tau", "t"},
      {"upsilon", "y"},
      {"phi", "ph"},
      {"chi", "ch"},
      {"psi", "ps"},
      {"omega", "ō"},
      {"Gamma", "G"},
      {"Delta", "D"},
      {"Theta", "Th"},
      {"Lambda", "L"},
      {"Xi", "X"},
      {"Pi", "P"},
      {"Sigma", "S"},
      {"Upsilon", "Y"},
      {"Phi", "Ph"},
      {"Psi", "Ps"},
      {"Omega", "Ō"},
  };
  return table;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::size_t IndentOf(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

enum class Kind { kHead, kBody, kSense, kNote, kSynonyms, kPhrase, kQuotation };

struct RawParagraph {
  Kind kind = Kind::kBody;
  std::string text;  // joined lines
  std::string author;
};

// "1. ", "12. ", "(a) ", and WordNet's "n 1: ", "2: ".
bool IsSenseStart(std::string_view s) {
  std::size_t i = 0;
  if (s.size() > 3 && s[0] == '(' && std::islower(static_cast<unsigned char>(s[1])) &&
      s[2] == ')' && s[3] == ' ')
    return true;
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

// A source attribution such as "[1913 Webster]" or "[PJC]" alone on a line.
bool IsSourceTag(std::string_view s) {
  if (s.size() < 3 || s.front() != '[' || s.back() != ']') return false;
  if (s.find('[', 1) != std::string_view::npos) return false;
  for (std::string_view marker :
       {"Webster", "PJC", "WordNet", "Century", "RDH", "RHUD", "MW", "Chambers", "Stedman", "MI11",
        "NIH", "Wikipedia", "Canadian", "Bouvier", "CIDE", "Source"})
    if (s.find(marker) != std::string_view::npos) return true;
  return false;
}

void AppendJoined(std::string& text, std::string_view piece) {
  if (piece.empty()) return;
  if (!text.empty()) {
    // A word hyphenated across a line break stays hyphenated: the source
    // wraps only at spaces, so a line-final hyphen is part of the word.
    if (text.back() != '-') text += ' ';
  }
  text.append(piece);
}

// Splits "quoted text     --Author." at the attribution.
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
      0;  // first-line indent of the last paragraph that is not a quotation
  const auto flush = [&] {
    if (open && (!current.text.empty() || !current.author.empty()))
      out.push_back(std::move(current));
    current = RawParagraph{};
    open = false;
  };
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    const std::string_view content = Trim(line);
    const std::size_t indent = IndentOf(line);
    if (content.empty()) {
      flush();
      continue;
    }
    // Attributions such as "[1913 Webster]" stand on lines of their own.
    if (IsSourceTag(content)) continue;
    if (out.empty() && !open) {
      current.kind = Kind::kHead;
      open = true;
      current.text = std::string(content);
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
    if (IsSenseStart(content))
      kind = Kind::kSense;
    else if (StartsWith(content, "Note:"))
      kind = Kind::kNote;
    else if (StartsWith(content, "Syn.") || StartsWith(content, "Syn:"))
      kind = Kind::kSynonyms;
    else if (content.front() == '{' && indent <= 4)
      kind = Kind::kPhrase;
    else if (!(out.empty() && current.kind == Kind::kHead) && indent >= 9 &&
             indent >= paragraphIndent + 7)
      kind = Kind::kQuotation;
    else
      starts = !open;
    if (starts) {
      flush();
      current.kind = kind;
      open = true;
      if (kind != Kind::kQuotation) paragraphIndent = indent;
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

// Turns " -- " into an em dash and "--" before a name into an attribution dash.
std::string Dashes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      out += "—";
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Renders a syllabified form: '"' primary stress, '`' secondary stress, '*' syllable break.
std::string Syllables(std::string_view s, bool pronunciation) {
  std::string out;
  for (char c : s) {
    if (c == '"')
      out += pronunciation ? "′" : "´";
    else if (c == '`')
      out += pronunciation ? "″" : "´";
    else if (c == '*')
      out += pronunciation ? "-" : "·";
    else
      out += c;
  }
  return out;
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

// Parses the inline markup of one paragraph.
void ParseInline(std::string_view s, Kind kind, Paragraph& p) {
  SpanBuilder b(p);
  std::size_t i = 0;
  std::string plain;
  bool afterHead = false;  // the last thing emitted was a headword form or a pronunciation
  const auto flushPlain = [&] {
    EmitWithLabels(b, plain, kind == Kind::kHead && afterHead);
    if (!plain.empty()) afterHead = false;
    plain.clear();
  };
  if (kind == Kind::kSense) {
    std::size_t end = s.find(' ');
    if (end == std::string_view::npos) end = s.size();
    std::string_view number = s.substr(0, end);
    // WordNet: "n 1:" keeps its part of speech as a label.
    if (number.size() <= 3 && std::isalpha(static_cast<unsigned char>(number[0])) &&
        end < s.size()) {
      b.Text(number, Role::kLabel);
      b.Text(" ");
      s.remove_prefix(end + 1);
      end = s.find(' ');
      if (end == std::string_view::npos) end = s.size();
      number = s.substr(0, end);
    }
    b.Text(number, Role::kSenseNumber);
    s.remove_prefix(number.size());
  } else if (kind == Kind::kNote && StartsWith(s, "Note:")) {
    b.Text("Note:", Role::kSenseNumber);
    s.remove_prefix(5);
  } else if (kind == Kind::kSynonyms && (StartsWith(s, "Syn.") || StartsWith(s, "Syn:"))) {
    b.Text(s.substr(0, 4), Role::kSenseNumber);
    s.remove_prefix(4);
  }
  if (kind == Kind::kHead) {
    // "Whale \Whale\, n." : the bare headword before the syllabified form is dropped.
    const std::size_t slash = s.find('\\');
    if (slash != std::string_view::npos && s.substr(0, slash).find('{') == std::string_view::npos)
      s.remove_prefix(slash);
    else if (slash == std::string_view::npos) {
      // WordNet and friends: the whole first line is the headword.
      b.Text(s, Role::kHeadword);
      return;
    }
  }
  while (i < s.size()) {
    const char c = s[i];
    if (c == '{') {
      const std::size_t close = s.find('}', i + 1);
      if (close == std::string_view::npos) {
        plain += s.substr(i);
        break;
      }
      flushPlain();
      b.Text(s.substr(i + 1, close - i - 1), kind == Kind::kPhrase && p.spans.empty()
                                                 ? Role::kCrossReference
                                                 : Role::kCrossReference);
      afterHead = true;
      i = close + 1;
      continue;
    }
    if (c == '\\' && kind == Kind::kHead) {
      const std::size_t close = s.find('\\', i + 1);
      if (close != std::string_view::npos) {
        flushPlain();
        b.Text(Syllables(s.substr(i + 1, close - i - 1), false), Role::kHeadword);
        afterHead = true;
        i = close + 1;
        continue;
      }
    }
    if (c == '(' && kind == Kind::kHead && afterHead) {
      // A pronunciation follows a headword form or a cross-referenced inflection.
      bool onlySpaces = true;
      for (char pc : plain) onlySpaces = onlySpaces && pc == ' ';
      const std::size_t close = s.find(')', i + 1);
      if (onlySpaces && close != std::string_view::npos) {
        plain += '(';
        flushPlain();
        b.Text(Syllables(s.substr(i + 1, close - i - 1), true), Role::kPronunciation);
        plain += ')';
        flushPlain();
        afterHead = true;
        i = close + 1;
        continue;
      }
    }
    plain += c;
    ++i;
  }
  flushPlain();
}

}  // namespace

std::string GcideCode(std::string_view code) {
  const auto& table = CodeTable();
  const auto it = table.find(code);
  return it == table.end() ? std::string() : std::string(it->second);
}

std::string ReplaceGcideCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '[') {
      const std::size_t close = text.find(']', i + 1);
      if (close != std::string_view::npos && close - i - 1 <= 8) {
        const std::string_view code = text.substr(i + 1, close - i - 1);
        const auto& table = CodeTable();
        const auto it = table.find(code);
        if (it != table.end()) {
          out += it->second;
          i = close + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

Entry ConvertDictdDefinition(std::string_view definition) {
  const std::string text = ToValidUtf8(definition);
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
        case Kind::kNote:
        case Kind::kSynonyms:
          p.leftIndent = kIndentStep;
          break;
        case Kind::kQuotation:
          p.leftIndent = 3 * kIndentStep;
          p.rightIndent = kIndentStep;
          break;
      }
      ParseInline(raw.text, raw.kind, p);
      if (raw.kind == Kind::kQuotation) {
        for (Span& span : p.spans)
          if (span.role == Role::kText) span.role = Role::kQuotation;
        if (!raw.author.empty()) {
          Span dash;
          dash.role = Role::kQuotation;
          dash.text = " —";
          p.spans.push_back(dash);
          Span author;
          author.role = Role::kAuthor;
          author.text = Dashes(ReplaceGcideCodes(raw.author));
          p.spans.push_back(author);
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
