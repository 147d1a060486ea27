#pragma once
// Profile files: the "[section]" / "key=value" text files that hold the
// reader's settings, with the read and write rules of the classic
// private-profile functions.
//
// Format as this reader understands it:
// - A file is a sequence of lines, each ended by '\n', "\r\n" or a lone '\r'
//   (as older editors wrote them). Files are written back with '\n' only.
// - "[name]" starts a section; the name is the text between the '[' and the
//   first ']', without surrounding blanks; text after the ']' is ignored. A line
//   that starts with '[' but has no ']' starts a section that no name matches,
//   so its keys are never read (they cannot leak into the section before it).
// - "key=value" inside a section is an entry: the key is the text before the
//   first '=', the value the text after it, both without surrounding blanks
//   (spaces, tabs). A value may contain '=', ',' and ';'.
// - A line whose first non-blank character is ';' is a comment. Comments, blank
//   lines, lines without '=', lines with an empty key, lines that hold a NUL byte
//   and everything before the first section are never read, but are kept as
//   they stand when the file is written back.
// - Section and key names compare without regard to ASCII case. When a name
//   occurs more than once, the sections of one name read as one section and the
//   first occurrence of a key wins.
//
// Consequences for callers: blanks at either end of a written value do not come
// back on a read; names cannot hold '=', ']' or line ends; a value cannot hold a
// line end (such writes are refused).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/result.h"

namespace veltrix::app {

class ProfileFile final {
 public:
  enum class State {
    kMissing,     // no file at the path (or no path): reads give the defaults
    kLoaded,      // the file was read
    kUnreadable,  // the file exists but could not be read (not a regular file,
                  // no permission, larger than kMaxFileSize, read error)
  };

  // Larger files are not settings files; they are treated as unreadable.
  static constexpr std::size_t kMaxFileSize = 2u * 1024u * 1024u;

  // An empty profile in memory with no file behind it; save() refuses.
  ProfileFile() = default;
  // Reads the file at `path` once; a missing or unreadable file gives an empty
  // profile (see state()).
  explicit ProfileFile(std::string path);
  // A profile parsed from `text`, with no file behind it.
  static ProfileFile fromText(std::string_view text);

  State state() const { return m_state; }
  const std::string& path() const { return m_path; }

  // The value of `key` in `section`, or nothing when the key is absent.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // GetPrivateProfileInt's reading of the value: `defaultValue` when the key is
  // absent or its value empty; otherwise the leading decimal integer (optional
  // sign, blanks before it skipped, saturated to the range of int), 0 when the
  // value does not start with a number.
  int intValue(std::string_view section, std::string_view key, int defaultValue) const;

  // Sets `key` in `section`: replaces the value of the key's first occurrence in
  // place, or appends the key after the last non-blank line of the section,
  // creating the section at the end of the file. False (and nothing changed)
  // when the section or key name is empty or holds a character that cannot be
  // stored (see the format above), or the value holds a line end.
  bool setValue(std::string_view section, std::string_view key, std::string_view value);
  // Removes every occurrence of `key` from `section`.
  void removeKey(std::string_view section, std::string_view key);
  // Removes every key of `section` whose name `matches` accepts.
  void removeKeysIf(std::string_view section, const std::function<bool(std::string_view)>& matches);
  // Whether `section` holds at least one key.
  bool hasEntries(std::string_view section) const;
  // Removes every section named `section` with all its lines.
  void removeSection(std::string_view section);

  // The file's text as save() would write it.
  std::string text() const;

  // Writes the profile to its path when it was changed: the text goes to a new
  // temporary file in the same directory (created exclusively, mode of the old
  // file or 0600), is flushed to disk and renamed over the old file, so a
  // failed save leaves the old file as it was and no temporary file behind. A
  // symbolic link at the path is followed and stays a link. Refuses a profile
  // without a path (ENOENT) and one whose file could not be read (the read's
  // errno value, kCannotOpen), so an unreadable file is never replaced by a
  // profile that lost its contents. A failure carries its errno value as the
  // detail (storage::SystemError).
  storage::Status save();

  // The name pattern of save()'s temporary files beside `fileName`, for
  // mkstemp: a dot, the name, a dot and six X.
  static std::string TemporaryNamePattern(const std::string& fileName);

 private:
  enum class Kind : unsigned char { kOther, kSection, kBadSection, kEntry };
  struct Line {
    std::string raw;  // the line without its line end
    Kind kind = Kind::kOther;
    // Name (section or key) and value as offsets into raw.
    std::size_t nameBegin = 0, nameLength = 0, valueBegin = 0, valueLength = 0;
    std::string_view name() const { return std::string_view(raw).substr(nameBegin, nameLength); }
    std::string_view content() const {
      return std::string_view(raw).substr(valueBegin, valueLength);
    }
  };

  static Line parseLine(std::string raw);
  void parse(std::string_view text);
  void buildIndex() const;
  // Index key of an entry: folded section name, a NUL, folded key name.
  static std::string entryKey(std::string_view section, std::string_view key);
  void insertLine(std::size_t at, Line line);
  void eraseLinesIf(const std::vector<bool>& erase);

  std::string m_path;
  State m_state = State::kMissing;
  int m_readError = 0;
  bool m_dirty = false;
  std::vector<Line> m_lines;

  // Built on demand and dropped when lines move: the first header line of each
  // (folded) section name, the line of the first occurrence of each entry, and
  // the index after the last non-blank line of the first section of each name.
  mutable bool m_indexValid = false;
  mutable std::unordered_map<std::string, std::size_t> m_sectionEnd;
  mutable std::unordered_map<std::string, std::size_t> m_entries;
};

// The private-profile functions on a file path, for the code that reads
// settings one value at a time. Each call reads the file afresh.

// See ProfileFile::intValue; `defaultValue` also when the file is missing or unreadable.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);

// Copies the value of `key` (or `defaultValue`, "" for null, when the key is
// absent) into `buffer`, at most size - 1 characters and a terminating NUL;
// returns the number of characters copied without the NUL. A null section or
// key copies the default.
std::size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                    char* buffer, std::size_t size, const char* file);

// Sets `key` to `value`; a null `value` removes the key; a null `key` removes
// the whole section. True when the file now holds the change (or nothing had to
// change); false for a null section, a refused name or value, an unreadable
// file, or a failed save.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

}  // namespace veltrix::app
