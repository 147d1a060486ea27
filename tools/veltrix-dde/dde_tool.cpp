/*
 * Implements the command-line tool and the hand-over of a word to a reader that is already
 * running. RunDdeTool() sorts options from command words, and each command then opens its own
 * Session, whose start() must succeed before run() or pokeAndRequest(). Text goes out through
 * ToAnsi() and comes back through Text(), unless --raw asks for the reply bytes. Results go to
 * `out`, complaints to `err`, and the return value is the exit status. HandOverToRunningReader()
 * uses DdeClient directly, because it tries again while no reader serves the socket.
 */
#include "tools/veltrix-dde/dde_tool.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <thread>

#include "document/cp1252.h"
#include "platform/dde.h"
#include "storage/ascii.h"
#include "storage/coding.h"
#include "tools/veltrix-dde/dde_client.h"

namespace veltrix::dde {
namespace {

constexpr std::string_view kService = "QMVView";
constexpr std::uint32_t kCfText = 1;

constexpr const char* kHelp =
    "Usage: veltrix-dde [--raw] COMMAND ...\n"
    "\n"
    "Talks to the running reader through its DDE service QMVView.\n"
    "\n"
    "  execute TEXT             runs execute commands, e.g. '[LOOKUP whale]',\n"
    "                           '[INDEXED_LOOKUP 1200]', '[INDEXED_SEARCH(2,whale)]',\n"
    "                           '[VIEW.PRONUNCIATION KEY]', '[VIEW.AUTO SEARCH(1)]',\n"
    "                           '[EDIT.COPY]', '[EDIT.COPY_PHOTO]', '[BRING_TO_TOP]',\n"
    "                           '[FILE.EXIT]'; several may follow each other directly\n"
    "  request TOPIC ITEM       prints what ITEM of TOPIC answers (Viewer or System)\n"
    "  poke TOPIC ITEM DATA     sends DATA to ITEM (for IndexToString a list position)\n"
    "  word-search WORD         lists the entries that contain the headword beginning\n"
    "                           with WORD: line, list position and headword of each\n"
    "  index-to-string N        prints the headword at list position N\n"
    "  topics                   lists the service's topics\n"
    "  --raw                    prints the reply bytes as they are\n"
    "  --timeout SECONDS        gives up when the whole exchange takes longer\n"
    "                           (default 300: a command may wait on a message box)\n"
    "  --help                   this text\n"
    "  --version                the version and the licence\n"
    "\n"
    "Exit status: 0 done, 1 not processed or no data, 2 usage, 3 no reader running,\n"
    "4 the reader is busy or did not answer in time.\n"
    "The reader's socket is in $XDG_RUNTIME_DIR, else in /run/user/UID, else in\n"
    "$XDG_STATE_HOME/veltrix (~/.local/state/veltrix).\n";

// Shell text (UTF-8) as the reader holds text, code page 1252; bytes that are
// not UTF-8 go as they are.
std::string ToAnsi(std::string_view text) {
  // The conversion is all or nothing: one character without a place in code page 1252 sends the
  // whole text unconverted, never a mixture of two encodings. "é", two bytes in UTF-8, goes out as
  // the single byte E9.
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    char32_t character = 0;
    const std::size_t length = document::decodeUtf8(text.substr(at), character);
    std::uint8_t byte = 0;
    if (length == 0 || !document::unicodeToCp1252(character, byte)) return std::string(text);
    out.push_back(static_cast<char>(byte));
    at += length;
  }
  return out;
}

// Accepts plain decimal digits that fill the whole text. "1200" gives 1200; an empty text, "-1",
// "12a" and "4294967296", which is one past the 32-bit range, give nullopt.
std::optional<std::uint32_t> ParsePosition(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string Position32(std::uint32_t position) {
  std::string bytes;
  storage::PutFixed32(bytes, position);
  return bytes;
}

// The little-endian field at `at`, which the caller has checked fits.
std::uint32_t Get(std::string_view bytes, std::size_t at, int size) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
  return size == 3 ? storage::DecodeFixed24(p) : storage::DecodeFixed32(p);
}

// A text reply without its NUL, as UTF-8 for the terminal.
std::string Text(std::string_view bytes) {
  // Cut before the conversion, so whatever bytes the reader sends behind the NUL are not shown.
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
    bytes = bytes.substr(0, nul);
  return document::DropControls(document::cp1252ToUtf8(bytes), true);
}

// Text of ours or of the user's (UTF-8), for the terminal.
std::string Shown(std::string_view text) {
  return document::DropControls(text, true);
}

// The list positions of a WordSearch reply; nullopt when it is not one.
std::optional<std::vector<std::uint32_t>> WordSearchPositions(std::string_view bytes) {
  // The smallest reply, with no positions, has 12 bytes: a count of 4 and a tail of 8 that is not
  // read here. It gives an empty list, not nullopt.
  if (bytes.size() < 12) return std::nullopt;
  const std::uint32_t n = Get(bytes, 0, 4);
  // The size must match the count exactly: two positions need 12 + 3 * 2 = 18 bytes. The division
  // comes first so that a huge count is refused before it is multiplied.
  if (n > (bytes.size() - 12) / 3 || bytes.size() != 12 + 3 * static_cast<std::size_t>(n))
    return std::nullopt;
  std::vector<std::uint32_t> positions;
  // Positions are 3 bytes each, right behind the count: for a count of two they are at offsets 4
  // and 7.
  for (std::uint32_t i = 0; i < n; ++i) positions.push_back(Get(bytes, 4 + 3 * i, 3));
  return positions;
}

// One conversation with the reader over its own connection. The time limit starts in start() and
// covers all transactions that follow, so a long run of them shares it. Failures of the connection
// are reported on `err` here, leaving callers only the exit code to return.
class Session {
 public:
  Session(std::ostream& err, std::chrono::milliseconds limit) : m_err(err), m_limit(limit) {}

  // Opens a conversation with `topic`; an exit code when that fails.
  std::optional<int> start(std::string_view topic) {
    std::string error;
    if (!m_client.open(kService, error, m_limit)) {
      m_err << "veltrix-dde: " << Shown(error) << "\n";
      return failureCode();
    }
    const std::optional<std::uint32_t> conversation = m_client.connect(kService, topic, error);
    if (!conversation) {
      m_err << "veltrix-dde: " << Shown(error) << "\n";
      return failureCode();
    }
    // A refusal is an answer from a reader that is there, so it gives kNotProcessed and not one of
    // failureCode()'s values.
    if (*conversation == 0) {
      m_err << "veltrix-dde: the reader has no topic '" << Shown(topic) << "'\n";
      return kNotProcessed;
    }
    m_conversation = *conversation;
    // An empty result means success here, the reverse of run(): callers return the code when there
    // is one.
    return std::nullopt;
  }

  // One transaction of the conversation; nullopt (said on standard error)
  // when the reader went away.
  std::optional<platform::DdeMessage> run(std::uint16_t type, std::string_view item,
                                          std::optional<std::string> data) {
    // A reply only shows that the exchange worked. Whether the reader carried the request out is
    // in its `value` or `data`, which the caller has to check.
    platform::DdeMessage request;
    request.type = type;
    request.conversation = m_conversation;
    request.format = kCfText;
    request.name2 = item;
    request.data = std::move(data);
    std::string error;
    std::optional<platform::DdeMessage> reply = m_client.transact(request, error);
    if (!reply) m_err << "veltrix-dde: " << Shown(error) << "\n";
    return reply;
  }

  // The exit code of the client's last failure.
  int failureCode() const {
    // Valid only after a failed call. Malformed replies and requests too long to send fall under
    // the default and give kNoReader as well.
    switch (m_client.failure()) {
      case DdeClient::Failure::kRefusedBusy:
      case DdeClient::Failure::kTimedOut:
        return kBusy;
      default:
        return kNoReader;
    }
  }

  // Pokes `argument` to `item` and requests it: the reply's data, if any.
  std::optional<std::optional<std::string>> pokeAndRequest(std::string_view item,
                                                           std::string argument) {
    // The two steps belong together: the poke hands over the argument, and the request for the
    // same item fetches the result. The outer optional is empty when the connection failed; the
    // inner one is empty when the reader refused the poke or had no data.
    const auto poke = run(platform::kXtypPoke, item, std::move(argument));
    if (!poke) return std::nullopt;
    // The explicit inner type matters: returning std::nullopt here would report a failed
    // connection instead of a refusal.
    if (poke->value != platform::kDdeFack) return std::optional<std::string>();
    const auto reply = run(platform::kXtypRequest, item, std::nullopt);
    if (!reply) return std::nullopt;
    return reply->data;
  }

 private:
  std::ostream& m_err;
  std::chrono::milliseconds m_limit;
  DdeClient m_client;
  std::uint32_t m_conversation = 0;
};

int Usage(std::ostream& err, const std::string& why) {
  err << "veltrix-dde: " << why << "\nTry 'veltrix-dde --help'.\n";
  return kUsage;
}

}  // namespace

// Parses all arguments before it acts on a command. --help and --raw count at any place, --timeout
// and unknown options only before the first command word; after it, other words with leading
// dashes are passed on as arguments.
int RunDdeTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool raw = false;
  std::chrono::milliseconds limit = DdeClient::kDefaultLimit;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      out << kHelp;
      return kDone;
    }
    if (arg == "--raw") {
      raw = true;
    } else if (arg == "--timeout" && words.empty()) {
      double seconds = 0;
      // A missing value becomes an empty string and is refused below with the same message as a
      // bad one.
      const std::string value = i + 1 < args.size() ? args[++i] : std::string();
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      // from_chars also reads "inf" and "nan". NaN would pass both range comparisons, as each is
      // false for it, so isfinite() has to catch it.
      if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
          !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
        return Usage(err, "--timeout takes a number of seconds (up to 86400)");
      // Adding 0.5 before the cast rounds to the nearest millisecond: 1.5 gives 1500.5 and so 1500
      // ms, 0.0015 gives 2.0 and so 2 ms.
      limit = std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
    } else if (arg.size() > 2 && arg.starts_with("--") && words.empty()) {
      return Usage(err, "unknown option '" + Shown(arg) + "'");
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) return Usage(err, "no command");
  const std::string& command = words[0];
  // The command itself is words[0], so n arguments make n + 1 words. A wrong count matches no
  // branch and ends in the usage message at the bottom.
  const auto arity = [&](std::size_t n) { return words.size() == n + 1; };

  if (command == "execute" && arity(1)) {
    Session session(err, limit);
    if (auto code = session.start("Viewer")) return *code;
    const auto reply = session.run(platform::kXtypExecute, "", ToAnsi(words[1]));
    if (!reply) return session.failureCode();
    return reply->value == platform::kDdeFack ? kDone : kNotProcessed;
  }
  if (command == "request" && arity(2)) {
    Session session(err, limit);
    if (auto code = session.start(words[1])) return *code;
    const auto reply = session.run(platform::kXtypRequest, words[2], std::nullopt);
    if (!reply) return session.failureCode();
    if (!reply->data) return kNotProcessed;
    if (raw) {
      // WordSearch answers in binary, so it is decoded to one position per line; other items are
      // taken as text.
      out << *reply->data;
    } else if (storage::AsciiEqualNoCase(words[2], "WordSearch")) {
      const auto positions = WordSearchPositions(*reply->data);
      if (!positions) return kNotProcessed;
      for (const std::uint32_t p : *positions) out << p << "\n";
    } else {
      std::string text = Text(*reply->data);
      // Tabs in the reply separate its fields; each goes on a line of its own.
      for (char& c : text) {
        if (c == '\t') c = '\n';
      }
      out << text << "\n";
    }
    return kDone;
  }
  if (command == "poke" && arity(3)) {
    Session session(err, limit);
    if (auto code = session.start(words[1])) return *code;
    std::string data = ToAnsi(words[3]);
    // This item takes the position as a 4-byte number, not as digits. With --raw the argument is
    // sent as text like any other.
    if (storage::AsciiEqualNoCase(words[2], "IndexToString") && !raw) {
      const std::optional<std::uint32_t> position = ParsePosition(words[3]);
      if (!position) return Usage(err, "IndexToString takes a list position");
      data = Position32(*position);
    }
    const auto reply = session.run(platform::kXtypPoke, words[2], data);
    if (!reply) return session.failureCode();
    return reply->value == platform::kDdeFack ? kDone : kNotProcessed;
  }
  if (command == "word-search" && arity(1)) {
    Session session(err, limit);
    if (auto code = session.start("Viewer")) return *code;
    // The reply holds list positions only; the headwords are fetched one by one further down, over
    // the same conversation.
    const auto reply = session.pokeAndRequest("WordSearch", ToAnsi(words[1]));
    if (!reply) return session.failureCode();
    if (!*reply) {
      err << "veltrix-dde: the reader lists no entries for '" << Shown(words[1])
          << "': no headword begins with it, or the dictionary has no occurrence index\n";
      return kNotProcessed;
    }
    if (raw) {
      out << **reply;
      return kDone;
    }
    const auto positions = WordSearchPositions(**reply);
    if (!positions) return kNotProcessed;
    for (std::size_t line = 0; line < positions->size(); ++line) {
      const std::uint32_t p = (*positions)[line];
      // Each row costs two transactions, so a list of 50 positions takes 100 more, all within the
      // session's one time limit. A failure midway leaves the rows already written.
      const auto headword = session.pokeAndRequest("IndexToString", Position32(p));
      if (!headword) return session.failureCode();
      // Line numbers count from 0. A position without a headword still gets its row, with the last
      // field empty, so the numbering has no gaps.
      out << line << "\t" << p << "\t" << (*headword ? Text(**headword) : std::string()) << "\n";
    }
    return kDone;
  }
  if (command == "index-to-string" && arity(1)) {
    // Parsed before the session opens, so a bad number is reported as a usage error even when no
    // reader is running.
    const std::optional<std::uint32_t> position = ParsePosition(words[1]);
    if (!position) return Usage(err, "index-to-string takes a list position");
    Session session(err, limit);
    if (auto code = session.start("Viewer")) return *code;
    const auto reply = session.pokeAndRequest("IndexToString", Position32(*position));
    if (!reply) return session.failureCode();
    if (!*reply) {
      err << "veltrix-dde: the reader has no headword at list position " << *position << "\n";
      return kNotProcessed;
    }
    if (raw) {
      out << **reply;
    } else {
      out << Text(**reply) << "\n";
    }
    return kDone;
  }
  if (command == "topics" && arity(0)) {
    Session session(err, limit);
    // The list of topics is asked of the "System" topic, not of "Viewer", which the lookup
    // commands use.
    if (auto code = session.start("System")) return *code;
    const auto reply = session.run(platform::kXtypRequest, "Topics", std::nullopt);
    if (!reply) return session.failureCode();
    if (!reply->data) return kNotProcessed;
    if (raw) {
      out << *reply->data;
      return kDone;
    }
    std::string text = Text(*reply->data);
    for (char& c : text) {
      if (c == '\t') c = '\n';
    }
    out << text << "\n";
    return kDone;
  }
  return Usage(err, "'" + Shown(command) + "' is no command, or has the wrong number of arguments");
}

// Brings the running reader to the front and, when `word` is not empty, has it look the word up.
// Returns kDone once the commands are handed over, kUsage for a word that cannot be sent, and
// otherwise kNoReader with the last error on `err`.
int HandOverToRunningReader(std::string_view word, std::chrono::milliseconds wait,
                            std::ostream& err) {
  std::string commands = "[BRING_TO_TOP]";
  if (!word.empty()) {
    // The word must stay one argument of one command.
    if (word.find(']') != std::string_view::npos) {
      err << "veltrix: a word to look up cannot hold ']'\n";
      return kUsage;
    }
    // Both commands travel in one request: "whale" makes "[BRING_TO_TOP][LOOKUP whale]".
    commands += "[LOOKUP " + ToAnsi(word) + "]";
  }
  // Each attempt gets what is left of `wait`, but at least 100 ms, so even a wait of 0 makes one
  // real attempt and the last one may end slightly past this time.
  const auto until = std::chrono::steady_clock::now() + wait;
  std::string error;
  for (;;) {
    // The wait bounds the whole hand-over: a stopped reader holds no start
    // for longer.
    const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   until - std::chrono::steady_clock::now()),
                               std::chrono::milliseconds(100));
    // A new client for each attempt, so the socket of a failed one is closed by its destructor
    // before the next try.
    DdeClient client;
    if (client.open(kService, error, left)) {
      const std::optional<std::uint32_t> conversation = client.connect(kService, "Viewer", error);
      // A refused conversation is not a failure of the client: failure() stays kOk, so the loop
      // ends below instead of trying again.
      if (conversation && *conversation == 0) error = "the reader refused the conversation";
      if (conversation && *conversation != 0) {
        platform::DdeMessage request;
        request.type = platform::kXtypExecute;
        request.conversation = *conversation;
        request.format = kCfText;
        request.data = commands;
        // The commands are with the reader once sent: a reply that waits on
        // a message box (a word not found) past the limit changes nothing.
        if (client.transact(request, error) || client.failure() == DdeClient::Failure::kTimedOut)
          return kDone;
      }
    }
    // A reader that is starting does not serve yet.
    if (client.failure() != DdeClient::Failure::kNobody ||
        std::chrono::steady_clock::now() >= until)
      break;
    // Reached only for kNobody with time left. A reader that is busy, timed out or answered
    // wrongly is not tried again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  err << "veltrix: the running reader cannot be reached: " << Shown(error) << "\n";
  return kNoReader;
}

}  // namespace veltrix::dde
