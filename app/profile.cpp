/*
 * Reads, edits and writes text files of bracketed sections with key=value lines. Each line keeps
 * its raw text beside its kind and the position of its name and value, so comments and lines that
 * mean nothing here survive a rewrite. Lookups use an index built on demand, in which the first
 * entry of a name wins; an edit either keeps the index right or marks it invalid. save() writes
 * when something changed and refuses a file that exists but could not be read. The free functions
 * at the end read the file anew on each call.
 */
#include "app/profile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/ascii.h"
#include "storage/file.h"

namespace veltrix::app {
namespace {

bool isBlankChar(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// The result points into the argument's own characters, even when it is empty; parseLine relies on
// that to turn it into offsets.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlankChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlankChar(s.back())) s.remove_suffix(1);
  return s;
}

bool isBlankLine(std::string_view s) {
  return trim(s).empty();
}

std::string fold(std::string_view s) {
  return storage::AsciiLower(s);
}

bool holdsLineEndOrNul(std::string_view s) {
  // The length is given because the set contains a NUL, at which a plain C string would end.
  return s.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

// A name is refused if it would not read back as itself: "a]b" would return as section "a".
bool storableSection(std::string_view name) {
  return !name.empty() && !holdsLineEndOrNul(name) && name.find(']') == std::string_view::npos;
}

// A key "a=b" with value "c" would read back as key "a" with value "b=c". A leading ';' would make
// the line a comment, a leading '[' a section header.
bool storableKey(std::string_view name) {
  return !name.empty() && !holdsLineEndOrNul(name) && name.find('=') == std::string_view::npos &&
         name.front() != ';' && name.front() != '[';
}

// Takes the digits at the start and ignores the rest: " -12px" gives -12, "abc" gives 0.
int parseLeadingInt(std::string_view s) {
  s = trim(s);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Capping at each digit keeps v from overflowing however long the number is. The cap is one
    // above INT_MAX so that -2147483648 still comes out exactly, while a positive excess becomes
    // INT_MAX.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-v);
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// Reads a whole regular file of at most `limit` bytes; `error` receives the
// reason (an errno value) when the file exists but cannot be read.
ProfileFile::State readSmallFile(const std::string& path, std::size_t limit, std::string& out,
                                 int& error) {
  if (storage::ReadRegularFile(path, limit, out).ok()) return ProfileFile::State::kLoaded;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    // The difference matters to save(): a missing file may be created, an unreadable one must not
    // be replaced.
    return errno == ENOENT || errno == ENOTDIR ? ProfileFile::State::kMissing
                                               : ProfileFile::State::kUnreadable;
  }
  if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
  } else if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) {
    error = EFBIG;
  } else {
    // A regular file within the limit failed to read: either access is denied, or the cause is
    // reported as a general I/O error.
    error = ::access(path.c_str(), R_OK) != 0 ? errno : EIO;
  }
  return ProfileFile::State::kUnreadable;
}

}  // namespace

ProfileFile::ProfileFile(std::string path) : m_path(std::move(path)) {
  if (m_path.empty()) return;
  std::string text;
  m_state = readSmallFile(m_path, kMaxFileSize, text, m_readError);
  if (m_state == State::kLoaded) parse(text);
}

ProfileFile ProfileFile::fromText(std::string_view text) {
  ProfileFile profile;
  profile.parse(text);
  return profile;
}

// Stores offsets into raw instead of views, which could dangle when a Line is moved. For "  Key =
// a b " the name starts at 2 with length 3 and the value at 8 with length 3. A line that fits no
// form keeps its default kind and is carried along as text.
ProfileFile::Line ProfileFile::parseLine(std::string raw) {
  Line line;
  line.raw = std::move(raw);
  const std::string_view s = line.raw;
  // Names must hold no NUL, since entryKey uses it as its separator.
  if (s.find('\0') != std::string_view::npos) return line;
  std::size_t p = 0;
  while (p < s.size() && isBlankChar(s[p])) ++p;
  if (p == s.size() || s[p] == ';') return line;
  auto setName = [&line, s](std::size_t from, std::size_t to) {
    const std::string_view t = trim(s.substr(from, to - from));
    line.nameBegin = static_cast<std::size_t>(t.data() - s.data());
    line.nameLength = t.size();
  };
  if (s[p] == '[') {
    const std::size_t close = s.find(']', p + 1);
    if (close == std::string_view::npos) {
      // A header without its closing bracket still ends the section above, so the entries after it
      // belong to no section.
      line.kind = Kind::kBadSection;
      return line;
    }
    setName(p + 1, close);
    line.kind = Kind::kSection;
    return line;
  }
  const std::size_t eq = s.find('=', p);
  if (eq == std::string_view::npos) return line;
  setName(p, eq);
  if (line.nameLength == 0) return line;
  const std::string_view v = trim(s.substr(eq + 1));
  line.valueBegin = v.empty() ? s.size() : static_cast<std::size_t>(v.data() - s.data());
  line.valueLength = v.size();
  line.kind = Kind::kEntry;
  return line;
}

void ProfileFile::parse(std::string_view text) {
  m_lines.clear();
  while (!text.empty()) {
    // A line ends at LF, CR LF or a lone CR.
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view raw = text.substr(0, end);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    // CR LF counts as one line end; otherwise each such line would be followed by an empty one.
    if (end != std::string_view::npos && text[end] == '\r' && next < text.size() &&
        text[next] == '\n')
      ++next;
    text.remove_prefix(next);
    m_lines.push_back(parseLine(std::string(raw)));
  }
  m_indexValid = false;
}

std::string ProfileFile::entryKey(std::string_view section, std::string_view key) {
  std::string k = fold(section);
  // The NUL keeps the parts apart: section "ab" with key "c" must not equal section "a" with key
  // "bc". Folding both makes lookups ignore ASCII case.
  k.push_back('\0');
  k += fold(key);
  return k;
}

// Maps each entry to its line and each section name to the place where a new entry goes. Section
// headers of the same name are read as one section, but new entries go under the first of them.
void ProfileFile::buildIndex() const {
  if (m_indexValid) return;
  m_sectionEnd.clear();
  m_entries.clear();
  std::string current;
  bool inSection = false;
  bool firstOfName = false;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const Line& line = m_lines[i];
    if (line.kind == Kind::kSection) {
      current = fold(line.name());
      inSection = true;
      // try_emplace leaves an existing name alone, and its flag tells whether this header is the
      // first of that name.
      firstOfName = m_sectionEnd.try_emplace(current, i + 1).second;
    } else if (line.kind == Kind::kBadSection) {
      inSection = false;
    } else if (inSection) {
      if (line.kind == Kind::kEntry) m_entries.try_emplace(entryKey(current, line.name()), i);
      if (firstOfName && !isBlankLine(line.raw)) m_sectionEnd[current] = i + 1;
    }
  }
  m_indexValid = true;
}

std::optional<std::string> ProfileFile::value(std::string_view section,
                                              std::string_view key) const {
  section = trim(section);
  key = trim(key);
  if (section.empty() || key.empty()) return std::nullopt;
  buildIndex();
  const auto it = m_entries.find(entryKey(section, key));
  // No entry gives an empty optional, whereas "Key=" gives an empty string.
  if (it == m_entries.end()) return std::nullopt;
  return std::string(m_lines[it->second].content());
}

int ProfileFile::intValue(std::string_view section, std::string_view key, int defaultValue) const {
  const std::optional<std::string> v = value(section, key);
  // An entry without a value counts as missing, but one with text that is no number yields 0 and
  // not the default.
  if (!v || v->empty()) return defaultValue;
  return parseLeadingInt(*v);
}

// The lines from this place on move down by one, so the caller must correct or drop the index.
void ProfileFile::insertLine(std::size_t at, Line line) {
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

bool ProfileFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
  section = trim(section);
  key = trim(key);
  if (!storableSection(section) || !storableKey(key) || holdsLineEndOrNul(value)) return false;
  buildIndex();
  const std::string ek = entryKey(section, key);
  if (const auto it = m_entries.find(ek); it != m_entries.end()) {
    Line& line = m_lines[it->second];
    // The spelling of the key already in the file is kept, while blanks around it and the '=' go.
    // The line stays in its place, so the index holds.
    std::string raw = std::string(line.name()) + "=" + std::string(value);
    // Setting what is already there does not mark the file as changed, so save() has nothing to
    // write.
    if (raw != line.raw) {
      line = parseLine(std::move(raw));
      m_dirty = true;
    }
    return true;
  }
  const std::string folded = fold(section);
  std::string raw = std::string(key) + "=" + std::string(value);
  const auto sit = m_sectionEnd.find(folded);
  if (sit == m_sectionEnd.end()) {
    // A new section goes at the end, a blank line away from the one before.
    // Appending moves no line, so the index stays valid.
    if (!m_lines.empty() && !isBlankLine(m_lines.back().raw)) m_lines.push_back(parseLine({}));
    std::string header(1, '[');
    header.append(section).push_back(']');
    m_lines.push_back(parseLine(std::move(header)));
    m_lines.push_back(parseLine(std::move(raw)));
    m_entries.emplace(ek, m_lines.size() - 1);
    m_sectionEnd.emplace(folded, m_lines.size());
  } else {
    const std::size_t at = sit->second;
    // Taken before the insertion changes the size. At the very end no other line moves and the
    // index can be corrected in place; anywhere else it has to be rebuilt.
    const bool atEnd = at == m_lines.size();
    insertLine(at, parseLine(std::move(raw)));
    if (atEnd) {
      m_entries.emplace(ek, at);
      sit->second = at + 1;
    } else {
      m_indexValid = false;
    }
  }
  m_dirty = true;
  return true;
}

void ProfileFile::eraseLinesIf(const std::vector<bool>& erase) {
  std::size_t out = 0;
  bool any = false;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    if (erase[i]) {
      any = true;
      continue;
    }
    if (out != i) m_lines[out] = std::move(m_lines[i]);
    ++out;
  }
  if (!any) return;
  m_lines.resize(out);
  m_indexValid = false;
  m_dirty = true;
}

void ProfileFile::removeKey(std::string_view section, std::string_view key) {
  if (trim(key).empty()) return;
  const std::string wantKey = fold(trim(key));
  // Duplicates go as well, under repeated headers too; if one stayed, value() would find it next.
  removeKeysIf(section, [&wantKey](std::string_view name) { return fold(name) == wantKey; });
}

void ProfileFile::removeKeysIf(std::string_view section,
                               const std::function<bool(std::string_view)>& matches) {
  if (trim(section).empty()) return;
  const std::string wantSection = fold(trim(section));
  std::vector<bool> erase(m_lines.size(), false);
  bool inWanted = false;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const Line& line = m_lines[i];
    if (line.kind == Kind::kSection) {
      inWanted = fold(line.name()) == wantSection;
    } else if (line.kind == Kind::kBadSection) {
      inWanted = false;
    } else if (inWanted && line.kind == Kind::kEntry) {
      // The name is passed as the file spells it, so ignoring case is up to the predicate.
      erase[i] = matches(line.name());
    }
  }
  eraseLinesIf(erase);
}

// Scans the lines because the index cannot be searched by section alone. A section holding just
// comments has no entries.
bool ProfileFile::hasEntries(std::string_view section) const {
  if (trim(section).empty()) return false;
  const std::string want = fold(trim(section));
  bool inWanted = false;
  for (const Line& line : m_lines) {
    if (line.kind == Kind::kSection) {
      inWanted = fold(line.name()) == want;
    } else if (line.kind == Kind::kBadSection) {
      inWanted = false;
    } else if (inWanted && line.kind == Kind::kEntry) {
      return true;
    }
  }
  return false;
}

void ProfileFile::removeSection(std::string_view section) {
  if (trim(section).empty()) return;
  const std::string want = fold(trim(section));
  std::vector<bool> erase(m_lines.size(), false);
  bool inWanted = false;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const Line& line = m_lines[i];
    if (line.kind == Kind::kSection) {
      inWanted = fold(line.name()) == want;
    } else if (line.kind == Kind::kBadSection) {
      inWanted = false;
    }
    // Set after the kind is looked at, so the header goes too, with the comments and blank lines
    // below it. A malformed header ends the section and stays.
    erase[i] = inWanted;
  }
  eraseLinesIf(erase);
}

std::string ProfileFile::text() const {
  std::string out;
  for (const Line& line : m_lines) {
    out += line.raw;
    // Lines are written with LF whatever ended them before, and a last line without an end gains
    // one.
    out.push_back('\n');
  }
  return out;
}

storage::Status ProfileFile::save() {
  if (m_path.empty()) return storage::SystemFailure(storage::kCannotCreate, ENOENT);
  // Otherwise the few entries set in memory would replace contents that were never read.
  if (m_state == State::kUnreadable)
    return storage::SystemFailure(storage::kCannotOpen, m_readError != 0 ? m_readError : EIO);
  if (!m_dirty) return storage::kOk;

  const storage::Status written = storage::ReplaceFileContents(m_path, text());
  if (!written.ok()) return written;
  // Cleared after a successful write only, so a failed save can be tried again.
  m_dirty = false;
  m_state = State::kLoaded;
  return storage::kOk;
}

std::string ProfileFile::TemporaryNamePattern(const std::string& fileName) {
  return storage::TemporaryNamePattern(fileName);
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
  if (section == nullptr || key == nullptr || file == nullptr) return defaultValue;
  return ProfileFile(file).intValue(section, key, defaultValue);
}

std::size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                    char* buffer, std::size_t size, const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  std::optional<std::string> v;
  if (section != nullptr && key != nullptr && file != nullptr) {
    v = ProfileFile(file).value(section, key);
  }
  const std::string_view text =
      v ? std::string_view(*v) : std::string_view(defaultValue ? defaultValue : "");
  // Leaves room for the NUL, which the result does not count: "hello" in a buffer of 4 becomes
  // "hel" and returns 3.
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  if (section == nullptr || file == nullptr) return false;
  ProfileFile profile(file);
  if (profile.state() == ProfileFile::State::kUnreadable) return false;
  // A null key removes the whole section and a null value removes the key. Removing what is not
  // there changes nothing, so save() reports success without writing.
  if (key == nullptr) {
    profile.removeSection(section);
  } else if (value == nullptr) {
    profile.removeKey(section, key);
  } else if (!profile.setValue(section, key, value)) {
    return false;
  }
  return profile.save().ok();
}

}  // namespace veltrix::app
