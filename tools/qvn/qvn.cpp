/*
 * Turns a parsed command line into operations on an archive and an exit code. Tool::Run looks the
 * command up, Parse sorts the arguments into a Command, and a table of operand counts and member
 * pointers calls the handler. List, cat, extract and verify open the archive read-only in place.
 * Add, delete and compact pass a callback to Maintain, which applies it to a copy and then swaps
 * the copy in; add gathers its content first, so the archive is copied only once there is
 * something to store. Usage, Fail and FailArchive print a message and return the exit code, so
 * handlers can return their result directly.
 */
#include "tools/qvn/qvn.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>

#include "storage/archive.h"
#include "storage/archive_verify.h"
#include "storage/compress.h"
#include "storage/file.h"
#include "storage/result.h"

namespace veltrix::tools {
namespace {

using storage::TDataBase;
using storage::TDataBaseItem;

// Bytes moved per step when standard input is spooled and when an archive is copied. It sets only
// the buffer size and limits neither the item nor the archive.
constexpr std::size_t kChunk = 61440;

const char* const kToolHelp =
    "usage: qvn COMMAND [OPTIONS] ARCHIVE [ARGS]\n"
    "\n"
    "Commands:\n"
    "  create ARCHIVE               create an empty archive (never overwrites a file)\n"
    "  list ARCHIVE                 list the directory in its stored order\n"
    "  cat ARCHIVE NAME             write an item to standard output\n"
    "  extract ARCHIVE NAME         write an item to a file\n"
    "  add ARCHIVE NAME [FILE|-]    add an item from a file or standard input\n"
    "  delete ARCHIVE NAME          delete an item\n"
    "  compact ARCHIVE              rewrite an archive without unused space\n"
    "  verify ARCHIVE               check the directory and every compressed item\n"
    "\n"
    "Run 'qvn COMMAND --help' for the options of a command; 'qvn --version' prints\n"
    "the version and the licence.\n"
    "Commands that change an archive work on a copy and replace the archive only\n"
    "when they succeed. Exit status: 0 success, 1 failure, 2 bad command line.\n";

struct CommandHelp {
  const char* name;
  const char* text;
};

// Serves as help text and as the list of accepted commands: Run refuses a name that has no row
// here before it looks at options. A new command needs a row here and one in kArity.
const CommandHelp kCommandHelp[] = {
    {"create",
     "usage: qvn create ARCHIVE\n"
     "Creates an empty archive. Refuses to replace an existing file.\n"},
    {"list",
     "usage: qvn list ARCHIVE\n"
     "Lists the directory in stored order, one entry a line, tab-separated:\n"
     "name, entry offset, item offset, length, stored CRC-32 and stored size.\n"
     "Deleted entries show as (deleted). Bytes outside printable ASCII in names\n"
     "are shown as \\xNN.\n"},
    {"cat",
     "usage: qvn cat [--raw] ARCHIVE NAME\n"
     "Writes the newest item of that name to standard output. A compressed item\n"
     "is decompressed and checked against its CRC-32 unless --raw is given.\n"},
    {"extract",
     "usage: qvn extract [--raw] ARCHIVE NAME [-o FILE]\n"
     "Writes the newest item of that name to FILE ('-' for standard output),\n"
     "decompressed unless --raw is given. Without -o the file is named after the\n"
     "last part of the item name, in the current directory, and an existing file\n"
     "is never replaced.\n"},
    {"add",
     "usage: qvn add [--compress LEVEL [--kind K]] ARCHIVE NAME [FILE|-]\n"
     "Adds an item from FILE, or from standard input when FILE is '-' or absent.\n"
     "An item of the same name stays in the archive but is hidden by the new one.\n"
     "  --compress LEVEL  store the item compressed, LEVEL 1-9\n"
     "  --kind K          content kind of a compressed item, 0-255 (2 = picture)\n"},
    {"delete",
     "usage: qvn delete ARCHIVE NAME\n"
     "Deletes the newest item of that name and compacts the archive; an older\n"
     "item of the same name becomes visible again.\n"},
    {"compact",
     "usage: qvn compact ARCHIVE\n"
     "Rewrites the archive: items from the header on, then the directory, and\n"
     "nothing after it.\n"},
    {"verify",
     "usage: qvn verify ARCHIVE\n"
     "Checks that every directory entry lies in its bucket and refers to an item\n"
     "inside the file, and that every compressed item decompresses and matches\n"
     "its CRC-32. Reports each bad item; exits 1 if any.\n"},
};

// Names come from the archive and may hold any byte; never send a control
// character to the terminal.
std::string Printable(const std::string& text) {
  std::string out;
  // Each byte is taken as unsigned so that 0xE9 is 233 and prints as \xE9. As a signed char it
  // would be negative, and %02X would expand it to FFFFFFE9, which does not fit the buffer.
  for (const unsigned char ch : text) {
    // Doubling the backslash keeps the output unambiguous: a newline byte prints as \x0A, while a
    // name that really contains those four characters prints as \\x0A.
    if (ch == '\\') {
      out += "\\\\";
    } else if (ch >= 0x20 && ch < 0x7F) {
      out += static_cast<char>(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", ch);
      out += buf;
    }
  }
  return out;
}

// Gives the text and number of a storage code without any system reason, for messages about an
// item's content, where errno would say nothing useful.
std::string Describe(const storage::Status& status) {
  std::ostringstream s;
  s << storage::DescribeCode(status.code()) << " (code " << status.code() << ")";
  return s.str();
}

// Reads errno at the moment of the call, so a caller that must clean up first takes the text
// before doing so, as Maintain does before it closes its descriptor.
std::string SystemError() {
  return std::strerror(errno);
}

// The parsed command line of one command.
struct Command {
  std::string name;
  std::vector<std::string> operands;
  bool help = false;
  bool raw = false;
  // Kept apart from `output` because it also decides, in Extract, whether an existing file may be
  // overwritten.
  bool hasOutput = false;
  std::string output;
  int level = 0;  // 0: store as given
  // Needed because --kind 0 equals the default of `kind`; without the flag Parse could not tell
  // that the option was given and refuse it when --compress is absent.
  bool hasKind = false;
  int kind = 0;
};

// Accepts plain decimal digits only: no sign, no spaces. The limit of three characters keeps the
// value at 999 or less, so the sum cannot overflow; it also means "007" is 7 but "0007" is
// refused. With the range 0-255, "256" builds up as 2, 25, 256 and fails the range check. `out` is
// left untouched on failure.
bool ParseNumber(const std::string& text, int low, int high, int& out) {
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + (ch - '0');
  }
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// Holds nothing but a reference to the context, which must outlive the object. Handlers share no
// other state; what they need arrives in the Command.
class Tool {
 public:
  explicit Tool(QvnContext& context) : m_context(context) {}

  int Run(const std::vector<std::string>& args);

 private:
  int Usage(const std::string& message) {
    m_context.err << "qvn: " << message << "\nRun 'qvn --help' for usage.\n";
    return kQvnUsage;
  }
  int Fail(const std::string& message) {
    m_context.err << "qvn: " << message << "\n";
    return kQvnFailed;
  }
  // A failure of the storage layer. For a code that comes from a failed system
  // call the system's reason is added; the caller clears errno before the call.
  int FailArchive(const std::string& archive, const std::string& what,
                  const storage::Status& status) {
    // Copied before anything else, because building the strings below may change errno.
    const int saved = errno;
    const storage::StorageCode code = status.code();
    std::string reason;
    // A short read has two causes. A failed read sets errno, whereas a file that merely ends too
    // early leaves it at the 0 the caller stored, and then there is no system reason to add. The
    // other codes listed here get the reason unconditionally.
    if (code == storage::kCannotOpen || code == storage::kCannotCreate ||
        code == storage::kShortWrite || code == storage::kSeekFailed ||
        (code == storage::kShortRead && saved != 0))
      reason = storage::DescribeFileError(archive, saved);
    return Fail(Printable(archive) + ": " + what + ": " + storage::DescribeCode(code) +
                (reason.empty() ? "" : ": " + reason) + " (code " + std::to_string(code) + ")");
  }

  bool Parse(const std::vector<std::string>& args, Command& command, std::string& error);

  int Create(const Command& c);
  int List(const Command& c);
  int Cat(const Command& c);
  int Extract(const Command& c);
  int Add(const Command& c);
  int Delete(const Command& c);
  int Compact(const Command& c);
  int Verify(const Command& c);

  // Opens `archive` read-only; on failure reports and returns false.
  bool OpenForReading(const std::string& archive, TDataBase& db, int& exit);
  // Reads an item's content: decompressed when it is a compressed item and
  // `raw` is false. On failure reports and returns false.
  bool ItemContent(const std::string& archive, const std::string& name, bool raw,
                   std::vector<std::uint8_t>& content, int& exit);
  // Copies the archive, lets `work` change the copy, and replaces the archive
  // with the copy only when the work and the rewrite at close succeeded.
  int Maintain(const std::string& archive, const std::function<int(TDataBase&)>& work);
  // Removes the working copies that runs stopped part-way left beside
  // `archive`: names of our pattern, regular files of ours, not in use.
  void RemoveStaleCopies(const std::string& archive);

  QvnContext& m_context;
};

// Options and operands may be mixed in any order. Each option is tied to its command, so "list
// --raw" is an unknown option. On failure `error` holds the message and `c` may be partly filled,
// so the caller must not use it. For example, "add --compress 9 a.qvn pic in.bin" gives level 9
// and three operands.
bool Tool::Parse(const std::vector<std::string>& args, Command& c, std::string& error) {
  c.name = args[0];
  bool optionsDone = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" stands for a standard stream and an empty string has no first character to test,
    // so both are operands. After "--" everything is, which is how an item named "-x" is reached:
    // "cat -- a.qvn -x".
    if (optionsDone || a == "-" || a.empty() || a[0] != '-') {
      c.operands.push_back(a);
      continue;
    }
    // Takes the next argument as the option's value by advancing the loop index, whatever that
    // argument looks like: "-o --raw" names a file "--raw". The reference `a` still points at the
    // option itself, so the message names the right one.
    const auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    // Options are compared as whole words, so a joined form such as "--compress=9" ends up as an
    // unknown option.
    if (a == "--") {
      optionsDone = true;
    } else if (a == "--help" || a == "-h") {
      c.help = true;
    } else if (a == "--raw" && (c.name == "cat" || c.name == "extract")) {
      c.raw = true;
    } else if (a == "-o" && c.name == "extract") {
      if (!value(c.output)) return false;
      c.hasOutput = true;
    } else if (a == "--compress" && c.name == "add") {
      if (!value(v)) return false;
      if (!ParseNumber(v, 1, 9, c.level)) {
        error = "compression level must be 1-9, not '" + Printable(v) + "'";
        return false;
      }
    } else if (a == "--kind" && c.name == "add") {
      if (!value(v)) return false;
      if (!ParseNumber(v, 0, 255, c.kind)) {
        error = "kind must be 0-255, not '" + Printable(v) + "'";
        return false;
      }
      c.hasKind = true;
    } else {
      error = "unknown option '" + Printable(a) + "' for " + c.name;
      return false;
    }
  }
  // Tested after the loop so that --kind may come before --compress. Level 0 can only mean that
  // --compress was absent, since ParseNumber refuses 0 for it.
  if (c.hasKind && c.level == 0) {
    error = "--kind needs --compress";
    return false;
  }
  return true;
}

int Tool::Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("no command given");
  // Help as the first argument succeeds whatever follows: "help cat" prints the text for cat, and
  // a name that is not in the table falls through to the general text.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    if (args.size() > 1) {
      for (const auto& h : kCommandHelp) {
        if (args[1] == h.name) {
          m_context.out << h.text;
          return kQvnOk;
        }
      }
    }
    m_context.out << kToolHelp;
    return kQvnOk;
  }
  // Looked up before Parse runs, so a mistyped command is reported as such and not through the
  // first of its options.
  const CommandHelp* help = nullptr;
  for (const auto& h : kCommandHelp) {
    if (args[0] == h.name) help = &h;
  }
  if (!help) return Usage("unknown command '" + Printable(args[0]) + "'");

  Command c;
  std::string error;
  if (!Parse(args, c, error)) return Usage(error);
  // Comes before the operand counts are checked, so "qvn cat --help" works without an archive.
  // Parse has already run, though, so a bad option on the same line is still a usage error.
  if (c.help) {
    m_context.out << help->text;
    return kQvnOk;
  }
  // The bounds are inclusive. Handlers index `operands` without checking up to `low`, so raising
  // what a handler reads means raising its bound here; only the optional third operand of add is
  // tested by its handler.
  struct Arity {
    const char* name;
    std::size_t low;
    std::size_t high;
    int (Tool::*run)(const Command&);
  };
  static const Arity kArity[] = {
      {"create", 1, 1, &Tool::Create},   {"list", 1, 1, &Tool::List},
      {"cat", 2, 2, &Tool::Cat},         {"extract", 2, 2, &Tool::Extract},
      {"add", 2, 3, &Tool::Add},         {"delete", 2, 2, &Tool::Delete},
      {"compact", 1, 1, &Tool::Compact}, {"verify", 1, 1, &Tool::Verify},
  };
  for (const auto& a : kArity) {
    if (c.name != a.name) continue;
    if (c.operands.size() < a.low) return Usage(c.name + ": missing operand");
    if (c.operands.size() > a.high) return Usage(c.name + ": too many operands");
    return (this->*a.run)(c);
  }
  // Reached only when a command has a help row but no row in kArity; it keeps such a mismatch from
  // ending without a result.
  return Usage("unknown command");
}

// ---------------------------------------------------------------------------
// Files

bool WriteAllTo(int fd, const std::uint8_t* data, std::size_t size) {
  // write may take fewer bytes than offered, so pointer and count move on by what it took: if 4 of
  // 10 bytes go out, the next call offers the remaining 6.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    // A signal that arrives before anything was written is no failure, so the same bytes are
    // offered again. A result of 0 does count as failure; otherwise the loop could spin without
    // progress.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reading

bool Tool::OpenForReading(const std::string& archive, TDataBase& db, int& exit) {
  // Cleared so that FailArchive reads a value set by this open and not one left over from an
  // earlier call.
  errno = 0;
  if (const storage::Status code = db.Open(archive, storage::OpenMode::kRead); !code.ok()) {
    exit = FailArchive(archive, "cannot open the archive", code);
    return false;
  }
  return true;
}

bool Tool::ItemContent(const std::string& archive, const std::string& name, bool raw,
                       std::vector<std::uint8_t>& content, int& exit) {
  TDataBase db;
  if (!OpenForReading(archive, db, exit)) return false;
  std::unique_ptr<TDataBaseItem> item;
  if (const storage::Status code = db.FindItem(name, item); !code.ok()) {
    exit = FailArchive(archive, "item '" + Printable(name) + "'", code);
    return false;
  }
  // The length was checked against the file when the item was found.
  std::vector<std::uint8_t> bytes(item->GetLength());
  std::uint32_t done = 0;
  // A read that reports success but delivers fewer bytes than the item's length is turned into a
  // short read, so incomplete content is never handed on.
  if (const storage::Status code =
          item->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
      !code.ok() || done != bytes.size()) {
    exit = FailArchive(archive, "reading item '" + Printable(name) + "'",
                       !code.ok() ? code : storage::Status(storage::kShortRead));
    return false;
  }
  storage::CompressedHeader header;
  // Whether an item is compressed is judged from its own leading bytes. If they do not decode as a
  // compressed header, or the header names another method, the bytes are returned just as stored,
  // the same as with `raw`.
  if (!raw && storage::CompressedHeader::Decode(bytes, header) &&
      header.method == storage::kMethodDeflate) {
    if (const storage::Status code = storage::ReadCompressedItem(bytes, content); !code.ok()) {
      exit = FailArchive(archive, "decompressing item '" + Printable(name) + "'", code);
      return false;
    }
    return true;
  }
  content = std::move(bytes);
  return true;
}

int Tool::Cat(const Command& c) {
  std::vector<std::uint8_t> content;
  int exit = kQvnOk;
  // The whole item is read, and decompressed where needed, before the first byte is written, so a
  // damaged item produces a message and no partial output.
  if (!ItemContent(c.operands[0], c.operands[1], c.raw, content, exit)) return exit;
  m_context.out.write(reinterpret_cast<const char*>(content.data()),
                      static_cast<std::streamsize>(content.size()));
  // Forces buffered bytes out now, so that a full disk or closed pipe shows in the stream state
  // tested next and not after the exit code is decided.
  m_context.out.flush();
  return m_context.out ? kQvnOk : Fail("cannot write to standard output");
}

int Tool::Extract(const Command& c) {
  const std::string& name = c.operands[1];
  std::string target = c.output;
  if (!c.hasOutput) {
    // An item name is data from the archive: keep only its last part, so no
    // name can reach outside the current directory.
    const std::size_t cut = name.find_last_of("/\\:");
    // For "maps/old:north.bmp" the last separator is the colon, leaving "north.bmp". A name that
    // ends in a separator leaves an empty string, which is refused below.
    target = cut == std::string::npos ? name : name.substr(cut + 1);
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed; without
    // it every accented or UTF-8 name would count as holding a control character.
    const bool control = std::any_of(target.begin(), target.end(), [](char ch) {
      return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
    });
    if (target.empty() || target == "." || target == ".." || control) {
      return Fail("item '" + Printable(name) + "' has no usable file name; use -o FILE");
    }
  }
  std::vector<std::uint8_t> content;
  int exit = kQvnOk;
  // Fetched before the target is opened, so a missing or damaged item neither creates a file nor
  // empties an existing one.
  if (!ItemContent(c.operands[0], name, c.raw, content, exit)) return exit;
  if (target == "-") {
    m_context.out.write(reinterpret_cast<const char*>(content.data()),
                        static_cast<std::streamsize>(content.size()));
    m_context.out.flush();
    return m_context.out ? kQvnOk : Fail("cannot write to standard output");
  }
  // With -o the user chose the file, so its old content is cut off. A name derived from the item
  // was not chosen, so O_EXCL makes the open fail if anything of that name exists.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (c.hasOutput ? O_TRUNC : O_EXCL);
  const int fd = ::open(target.c_str(), flags, 0666);
  if (fd < 0) return Fail(Printable(target) + ": cannot create: " + SystemError());
  const bool ok = WriteAllTo(fd, content.data(), content.size());
  // Closed even after a failed write, and its result counts, because some file systems report a
  // write error only at close.
  const bool closed = ::close(fd) == 0;
  if (!ok || !closed) return Fail(Printable(target) + ": cannot write: " + SystemError());
  return kQvnOk;
}

int Tool::List(const Command& c) {
  const std::string& archive = c.operands[0];
  TDataBase db;
  int exit = kQvnOk;
  if (!OpenForReading(archive, db, exit)) return exit;
  std::ostream& out = m_context.out;
  out << "# " << Printable(archive) << ": " << db.Header().itemCount << " entries, directory at "
      << db.Header().directoryOffset << "\n";
  out << "# name\tentry\titem\tlength\tcrc\tsize\n";
  bool damaged = false;
  // Reads the directory in batches. `count` goes in as the most wanted and comes back as the
  // number delivered, and `first` then moves on by that amount.
  for (std::uint32_t first = 0; first < db.Header().itemCount;) {
    std::unique_ptr<storage::DirectoryEntry[]> entries;
    std::uint32_t count = storage::kReadDirectoryMax;
    if (const storage::Status code = db.ReadDirectory(entries, first, count); !code.ok()) {
      return FailArchive(archive, "reading the directory", code);
    }
    // An empty batch would leave `first` where it is and the loop would never end.
    if (count == 0) break;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t index = first + i;
      // Computed from the position over the whole directory, not within the batch: index 2 lies
      // two entry sizes past the directory's start.
      const std::uint32_t entryOffset =
          db.Header().directoryOffset + index * storage::kDirectoryEntrySize;
      const storage::DirectoryEntry& e = entries[i];
      // Deleted entries still get a line, so the rows keep matching the entry count and the
      // offsets in the directory.
      if (e.itemOffset == storage::kDeletedOffset) {
        out << "(deleted)\t" << entryOffset << "\t-\t-\t-\t-\n";
        continue;
      }
      std::unique_ptr<TDataBaseItem> item;
      // One unreadable item does not stop the listing: its row gets dashes, the reason goes to the
      // error stream, and the exit status turns to failure at the end. A failure to read the
      // directory itself ends the command at once.
      if (const storage::Status code = db.GetItem(index, item); !code.ok()) {
        out << Printable(e.Name()) << "\t" << entryOffset << "\t" << e.itemOffset << "\t-\t-\t-\n";
        m_context.err << "qvn: " << Printable(archive) << ": entry " << index << " ('"
                      << Printable(e.Name()) << "') at " << entryOffset << ": " << Describe(code)
                      << "\n";
        damaged = true;
        continue;
      }
      char crc[16];
      // Padded to eight digits so that the column has a fixed width: 0x1A2B prints as 00001A2B.
      std::snprintf(crc, sizeof crc, "%08X", item->GetCrc());
      out << Printable(e.Name()) << "\t" << entryOffset << "\t" << e.itemOffset << "\t"
          << item->GetLength() << "\t" << crc << "\t" << item->GetOriginalSize() << "\n";
    }
    first += count;
  }
  return damaged ? kQvnFailed : kQvnOk;
}

int Tool::Verify(const Command& c) {
  const std::string& archive = c.operands[0];
  TDataBase db;
  int exit = kQvnOk;
  if (!OpenForReading(archive, db, exit)) return exit;
  // All checking happens in this call; the rest of the method turns the problems it returns into
  // messages and a count.
  const storage::ArchiveVerification result = storage::VerifyArchive(db);
  std::uint32_t bad = 0;
  const auto report = [&](const std::string& where, const std::string& what) {
    m_context.err << "qvn: " << Printable(archive) << ": " << where << ": " << what << "\n";
    ++bad;
  };
  // One line per damaged item, for the first thing found wrong with it. A
  // deleted entry is no damage, nor is an item hidden by a newer one of the
  // same name: that is what "add" does.
  bool haveReported = false;
  std::uint32_t lastReported = 0;
  for (const storage::ArchiveProblem& p : result.problems) {
    using storage::ArchiveFault;
    // Concerns the directory as a whole, so it is handled before the filter by entry and does not
    // disturb what that filter remembers.
    if (p.fault == ArchiveFault::kBucketTotal) {
      report("directory", "the buckets hold " + std::to_string(p.bucketTotal) +
                              " entries, the header " + std::to_string(db.Header().itemCount));
      continue;
    }
    if (p.fault == ArchiveFault::kDeletedEntry || p.fault == ArchiveFault::kHiddenByName) continue;
    // Drops repeats only when they follow each other: problems for entries 3, 3, 7 give two lines,
    // while 3, 7, 3 would give three. The separate flag is needed because entry 0 equals the
    // initial value of `lastReported`.
    if (haveReported && lastReported == p.entry) continue;
    haveReported = true;
    lastReported = p.entry;
    const std::string where =
        "item '" + Printable(p.entryName) + "' (entry " + std::to_string(p.entry) + ")";
    switch (p.fault) {
      case ArchiveFault::kHashMismatch:
        report(where, "the stored hash does not match the name");
        break;
      case ArchiveFault::kOutsideBucket:
        report(where, "the entry lies outside its bucket " + std::to_string(p.bucket));
        break;
      case ArchiveFault::kBadPicture:
        report(where, storage::DescribePictureProblem(p.code));
        break;
      case ArchiveFault::kPictureHeader:
        report(where, "the item header's CRC or size differs from the picture's");
        break;
      case ArchiveFault::kNameMismatch:
        report(where, "the entry points at the item '" + Printable(p.itemName) + "'");
        break;
      case ArchiveFault::kSharedItem:
        report(where, "the entry points at the item of entry " + std::to_string(p.sharedWith));
        break;
      // Takes the faults that have no wording of their own and describes them by storage code. A
      // new ArchiveFault value lands here until it gets a case.
      default:
        report(where, Describe(p.code));
        break;
    }
  }
  // Tested after the loop, so problems found before the directory became unreadable are still
  // shown.
  if (result.directoryCode != storage::kOk) {
    return FailArchive(archive, "reading the directory", result.directoryCode);
  }
  m_context.out << Printable(archive) << ": " << result.liveEntries << " items checked, " << bad
                << (bad == 1 ? " problem\n" : " problems\n");
  return bad == 0 ? kQvnOk : kQvnFailed;
}

// ---------------------------------------------------------------------------
// Changing archives

int Tool::Create(const Command& c) {
  const std::string& archive = c.operands[0];
  storage::ReplacementFile scratch;
  if (const storage::Status error = scratch.Create(archive, storage::DocumentFileMode());
      !error.ok()) {
    return Fail(Printable(archive) + ": cannot create a file beside it: " + error.message());
  }
  (void)scratch.Close();
  {
    // The inner scope ends the database object before the file is synced and published. Close is
    // called explicitly because its status has to be checked.
    TDataBase db;
    if (const storage::Status code = db.Open(scratch.path(), storage::OpenMode::kCreate);
        !code.ok()) {
      return FailArchive(archive, "cannot create the archive", code);
    }
    if (const storage::Status code = db.Close(); !code.ok()) {
      return FailArchive(archive, "cannot write the archive", code);
    }
  }
  // Must come before Publish: the archive should get its name only once its content is complete,
  // and a failure up to here leaves nothing under that name.
  if (const storage::Status error = scratch.Sync(); !error.ok()) {
    return Fail(Printable(archive) + ": cannot write: " + error.message());
  }
  // The new archive appears only where no file of that name exists.
  if (const storage::Status error = scratch.Publish(); !error.ok()) {
    if (storage::SystemError(error) == EEXIST)
      return Fail(Printable(archive) + ": already exists; not replaced");
    return Fail(Printable(archive) + ": cannot create: " + error.message());
  }
  return kQvnOk;
}

// Runs in a fixed order: resolve the path, check that it opens, remove stale copies, copy, let
// `work` change the copy, close, reopen to check, trim, sync, commit. A failure at any step
// returns before Commit, so the archive keeps its old content. `work` reports its own errors and
// returns an exit code; anything but kQvnOk abandons the copy.
int Tool::Maintain(const std::string& archivePath, const std::function<int(TDataBase&)>& work) {
  // Replace the file a symbolic link points to, not the link.
  std::string archive = archivePath;
  // realpath returns null when the path does not resolve, for example when the file is missing;
  // the given path is then kept and the open below reports the error. The result is allocated with
  // malloc, hence free. Most messages still use the path as the user typed it.
  if (char* real = ::realpath(archivePath.c_str(), nullptr)) {
    archive = real;
    std::free(real);
  }
  {
    // Opened only to see whether it can be: a file that is no archive is turned away before
    // anything beside it is removed or created.
    TDataBase probe;
    errno = 0;
    if (const storage::Status code = probe.Open(archive, storage::OpenMode::kRead); !code.ok()) {
      return FailArchive(archivePath, "cannot open the archive", code);
    }
  }
  RemoveStaleCopies(archive);
  std::unique_ptr<storage::File> source = storage::OpenFile(archive, storage::FileMode::kRead);
  struct stat st {};
  if (!source || ::stat(archive.c_str(), &st) != 0) {
    return Fail(Printable(archivePath) + ": cannot read: " + SystemError());
  }
  storage::ReplacementFile copy;
  // The mask strips the file type and keeps the permission bits, so the replacement has the
  // archive's mode: 0100644 becomes 0644.
  if (const storage::Status error = copy.Create(archive, st.st_mode & 07777); !error.ok()) {
    return Fail(Printable(archivePath) +
                ": cannot create a working copy beside it: " + error.message());
  }
  std::vector<std::uint8_t> buffer(kChunk);
  for (;;) {
    errno = 0;
    const std::int64_t n = source->Read(buffer.data(), buffer.size());
    // A write that takes fewer bytes than were read counts as failure too, since going on would
    // leave a gap in the copy.
    if (n < 0 || (n > 0 && copy.file().Write(buffer.data(), static_cast<std::size_t>(n)) != n)) {
      return Fail(Printable(archivePath) + ": cannot copy to " + Printable(copy.path()) + ": " +
                  SystemError());
    }
    if (n == 0) break;
  }
  source.reset();
  // The copy must be complete and closed here, because the database opens it afresh by its path.
  if (const storage::Status error = copy.Close(); !error.ok()) {
    return Fail(Printable(copy.path()) + ": cannot write: " + error.message());
  }

  {
    TDataBase db;
    errno = 0;
    if (const storage::Status code = db.Open(copy.path(), storage::OpenMode::kUpdate); !code.ok()) {
      return FailArchive(copy.path(), "cannot open the working copy", code);
    }
    db.SetProgressCallback(m_context.progress);
    errno = 0;
    if (const int exit = work(db); exit != kQvnOk) return exit;
    errno = 0;
    // The rewrite takes place at close, so this is where a full disk is likely to show. The status
    // must be checked before the copy can be allowed to replace anything.
    if (const storage::Status code = db.Close(); !code.ok()) {
      return FailArchive(archivePath, "rewriting the archive", code);
    }
  }

  // Check the result reads back, and drop whatever lies after its directory.
  std::uint64_t end = 0;
  {
    TDataBase check;
    if (const storage::Status code = check.Open(copy.path(), storage::OpenMode::kRead);
        !code.ok()) {
      return FailArchive(archivePath, "the rewritten archive does not open", code);
    }
    end = check.DirectoryEnd();
  }
  const int fd = ::open(copy.path().c_str(), O_RDWR | O_CLOEXEC);
  // Cuts the file where the directory ends: with an end of 5000, a copy of 5200 bytes loses its
  // last 200. fsync then pushes the content to storage before the rename, so that a crash does not
  // leave the archive's name on unwritten data.
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(end)) != 0 || ::fsync(fd) != 0) {
    const std::string why = SystemError();
    if (fd >= 0) ::close(fd);
    return Fail(Printable(copy.path()) + ": cannot finish the working copy: " + why);
  }
  ::close(fd);
  // The first step that touches the archive itself; everything before it worked on the copy.
  if (const storage::Status error = copy.Commit(); !error.ok()) {
    return Fail(Printable(archivePath) + ": cannot replace: " + error.message());
  }
  return kQvnOk;
}

void Tool::RemoveStaleCopies(const std::string& archive) {
  // Only copies a run of ours marked and left unlocked when it was stopped,
  // however young: a live run holds the lock on its copy.
  for (const std::string& path :
       storage::RemoveStaleReplacements(archive, std::numeric_limits<std::int64_t>::max())) {
    // Goes to the error stream as a notice only: the command carries on and its exit code is not
    // affected.
    m_context.err << "qvn: removed " << Printable(path)
                  << ", a working copy left by an earlier run that was stopped\n";
  }
}

int Tool::Add(const Command& c) {
  const std::string& archive = c.operands[0];
  const std::string& name = c.operands[1];
  // A missing third operand means the same as "-".
  const std::string file = c.operands.size() > 2 ? c.operands[2] : "-";
  if (name.empty() || name.size() >= storage::kNameSize) {
    return Usage("add: an item name must be 1-" + std::to_string(storage::kNameSize - 1) +
                 " bytes long");
  }

  // The largest content an item can hold.
  constexpr std::uint64_t kMaxContent = std::uint64_t{UINT32_MAX} - storage::kItemHeaderSize;
  // Names the input in messages, so that the user sees "standard input" and not the path of the
  // spool file.
  const std::string what = file == "-" ? std::string("standard input") : Printable(file);

  // Standard input is spooled to a file first: it can be read only once, and
  // the compressor reads a file. It is read in steps and refused once it
  // passes what an item can hold.
  storage::ReplacementFile spool;
  // From here on the path that is actually read: the user's file or the spool. The spool object
  // sits outside the branch so that it is still alive while this path is in use.
  std::string source = file;
  if (file == "-") {
    if (const storage::Status error = spool.Create(archive, 0600); !error.ok()) {
      return Fail(Printable(archive) + ": cannot create a file beside it: " + error.message());
    }
    std::vector<char> buffer(kChunk);
    std::uint64_t total = 0;
    // The last read usually comes up short and sets the end-of-file state, but gcount still
    // reports its bytes. With 150000 bytes the reads give 61440, 61440 and 27120. If the input is
    // an exact multiple of the buffer, one more read gives 0 and nothing is written.
    while (m_context.in) {
      m_context.in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const std::streamsize n = m_context.in.gcount();
      total += static_cast<std::uint64_t>(n);
      if (total > kMaxContent) {
        return Fail(what + ": larger than " + std::to_string(kMaxContent) +
                    " bytes, more than an item can hold");
      }
      if (n > 0 && spool.file().Write(buffer.data(), static_cast<std::size_t>(n)) != n) {
        return Fail(Printable(spool.path()) + ": cannot write: " + SystemError());
      }
    }
    // Reaching the end also sets the fail bit, so only the bad bit marks a real read error.
    if (m_context.in.bad()) return Fail("cannot read standard input");
    (void)spool.Close();
    source = spool.path();
  }

  std::vector<std::uint8_t> data;
  storage::TItemHeader templ;
  templ.SetName(name);
  if (c.level > 0) {
    storage::ReplacementFile packed;
    if (const storage::Status error = packed.Create(archive, 0600); !error.ok()) {
      return Fail(Printable(archive) + ": cannot create a file beside it: " + error.message());
    }
    (void)packed.Close();
    // The compressor opens regular files only; the kind and size are checked
    // here first for a clear message.
    const int probe = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer; the type check
    // then turns away pipes, directories and devices.
    if (probe < 0 || ::fstat(probe, &st) != 0 || !S_ISREG(st.st_mode)) {
      const std::string why = storage::DescribeFileError(source, errno);
      if (probe >= 0) ::close(probe);
      return Fail(what + ": " + why);
    }
    ::close(probe);
    // Must precede the narrowing to 32 bits below: a file of 5 GiB would otherwise wrap round to 1
    // GiB.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxContent) {
      return Fail(what + ": larger than " + std::to_string(kMaxContent) +
                  " bytes, more than an item can hold");
    }
    const auto total = static_cast<std::uint32_t>(st.st_size);
    if (const storage::Status code = storage::CompressFile(
            c.level, source, packed.path(), total, nullptr, static_cast<std::uint8_t>(c.kind));
        !code.ok()) {
      if (code.code() == storage::kShortRead) return Fail(what + ": empty, nothing to compress");
      return Fail(what + ": cannot compress: " + Describe(code));
    }
    // The limit applies again because data that does not compress can come out larger than it went
    // in.
    if (const storage::Status read = storage::ReadRegularFile(packed.path(), kMaxContent, data);
        !read.ok())
      return Fail(Printable(read.message()));
    storage::CompressedHeader header;
    if (!storage::CompressedHeader::Decode(data, header)) {
      return Fail(what + ": the compressor wrote no compressed item");
    }
    // Taken from the compressed header, not computed over the stored bytes, so that the item
    // header and the content agree; Verify reports a picture where they differ.
    templ.crc = header.crc;
    templ.originalSize = header.originalSize;
  } else {
    if (const storage::Status read = storage::ReadRegularFile(source, kMaxContent, data);
        !read.ok()) {
      // The spool's name means nothing to the user.
      return Fail(file == "-" ? "standard input: cannot be read back" : Printable(read.message()));
    }
    // For an item stored as given, the CRC and size describe the very bytes that are written.
    templ.crc = storage::Crc32(0, data.data(), data.size());
    templ.originalSize = static_cast<std::uint32_t>(data.size());
  }

  // Captures by reference, which works because Maintain calls it before returning, while the
  // locals still exist.
  return Maintain(archive, [&](TDataBase& db) {
    if (const storage::Status code = db.BeginItem(templ); !code.ok()) {
      return FailArchive(archive, "starting item '" + Printable(name) + "'", code);
    }
    std::uint32_t done = 0;
    // The cast loses nothing: both branches above read the data with kMaxContent as the limit,
    // which is below the 32-bit maximum.
    if (const storage::Status code =
            db.WriteItem(data.data(), static_cast<std::uint32_t>(data.size()), done);
        !code.ok()) {
      return FailArchive(archive, "writing item '" + Printable(name) + "'", code);
    }
    if (const storage::Status code = db.EndItem(); !code.ok()) {
      return FailArchive(archive, "finishing item '" + Printable(name) + "'", code);
    }
    // The cast is needed because the other returns give int, and a lambda with a deduced return
    // type must return the same type everywhere.
    return static_cast<int>(kQvnOk);
  });
}

int Tool::Delete(const Command& c) {
  const std::string& archive = c.operands[0];
  const std::string& name = c.operands[1];
  // Search and deletion both happen on the copy, through the same database object. If no item of
  // that name is found, the callback fails and the archive is left as it was.
  return Maintain(archive, [&](TDataBase& db) {
    std::unique_ptr<TDataBaseItem> item;
    if (const storage::Status code = db.FindItem(name, item); !code.ok()) {
      return FailArchive(archive, "item '" + Printable(name) + "'", code);
    }
    if (const storage::Status code = db.DeleteItem(*item); !code.ok()) {
      return FailArchive(archive, "deleting item '" + Printable(name) + "'", code);
    }
    return static_cast<int>(kQvnOk);
  });
}

int Tool::Compact(const Command& c) {
  // The callback changes no item. It only asks for the rewrite, which Maintain then triggers by
  // closing the database, and the trimming that follows is the same as for add and delete.
  return Maintain(c.operands[0], [](TDataBase& db) {
    db.RequestRewrite();
    return static_cast<int>(kQvnOk);
  });
}

}  // namespace

// Builds a new Tool for each call, so nothing carries over from one run to the next.
int RunQvn(const std::vector<std::string>& args, QvnContext& context) {
  Tool tool(context);
  return tool.Run(args);
}

}  // namespace veltrix::tools
