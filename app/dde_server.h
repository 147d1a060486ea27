#pragma once
// The reader's DDE server: the service QMVView with its topics Viewer and
// System, the transaction callback, the execute-command language and the
// reply formats. Other programs make the reader look a word up, show an entry
// by its list position or as a search hit, copy, come to the front or exit,
// and ask which entries contain a word and which headword stands at a list
// position.
//
// The server holds no reader state: commands and questions go to a DdeTarget
// (the reader model and the main frame), strings and registration to the
// platform's DDE service, messages to the messages service.
//
// Reply formats (little-endian):
//   Formats                    "TEXT" NUL
//   Topics, TopicItemList,     the names, TAB between two, NUL after the last,
//   SysItems                   in list order (newest first)
//   WordSearch                 n (4 bytes), n list positions of 3 bytes each,
//                              then 0xFFFFFFFF twice; a word found in no entry
//                              answers n = 1 with its own position
//   IndexToString              the headword's text and a NUL

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dde.h"

namespace veltrix::platform {
class MessageService;
}

namespace veltrix::app {

// What the server's commands and requests act on.
class DdeTarget {
 public:
  virtual ~DdeTarget() = default;
  // "[LOOKUP word]": the word looked up as typed (no refinement); a word that
  // is not found is told to the user.
  virtual void LookUpWord(std::string_view word) = 0;
  // "[INDEXED_LOOKUP n]" and "[INDEXED_SEARCH(n,word)]" with their arguments.
  virtual void ShowByPosition(std::string_view text) = 0;
  virtual void ShowSearchHit(std::string_view text) = 0;
  // "[VIEW.name]".
  virtual void ViewSection(std::string_view name) = 0;
  // A frame command: copy entry, copy photograph, exit.
  virtual void SendCommand(int id) = 0;
  // Restores the frame and brings it to the front.
  virtual void BringToTop() = 0;
  // The first headword that begins with `text`, or 0xFFFFFFFF.
  virtual std::uint32_t FindWord(std::string_view text) = 0;
  // The positions of the entries that contain the headword at `position`;
  // nullopt when they cannot be read (no record, no occurrence index).
  virtual std::optional<std::vector<std::uint32_t>> GetOccurrences(std::uint32_t position) = 0;
  // The headword text of the word record at `position`, nullopt without one.
  virtual std::optional<std::string> GetWordRecord(std::uint32_t position) = 0;
};

class TDDEItem;
class TDDETopic;
class TDDEConversation;

// A string handle with its text; the handle is freed with the object.
class TDDEString {
 public:
  TDDEString(platform::DdeService& dde, std::string_view text);
  ~TDDEString();
  TDDEString(const TDDEString&) = delete;
  TDDEString& operator=(const TDDEString&) = delete;

  platform::Hsz hsz = 0;
  platform::DdeService* instance = nullptr;
  std::string name;
};

class TDDEService final : public TDDEString {
 public:
  using TDDEString::TDDEString;
  ~TDDEService();
  std::unique_ptr<TDDETopic> topics;
  std::unique_ptr<TDDEService> next;
};

class TDDETopic final : public TDDEString {
 public:
  TDDETopic(platform::DdeService& dde, std::string_view text, TDDEService* owner)
      : TDDEString(dde, text), service(owner) {}
  ~TDDETopic();
  TDDEService* service = nullptr;
  std::unique_ptr<TDDEItem> items;
  std::unique_ptr<TDDETopic> next;
};

class TDDEItem final : public TDDEString {
 public:
  using PokeHandler = std::function<std::uint32_t(TDDEConversation&, TDDEItem&, std::uint32_t,
                                                  const platform::DdeData&)>;
  using RequestHandler =
      std::function<platform::DdeData(TDDEConversation&, TDDEItem&, std::uint32_t)>;

  TDDEItem(platform::DdeService& dde, std::string_view text, TDDETopic* owner)
      : TDDEString(dde, text), topic(owner) {}
  ~TDDEItem();
  TDDETopic* topic = nullptr;
  std::unique_ptr<TDDEItem> next;
  PokeHandler pokeHandler;        // none: the poke is not processed
  RequestHandler requestHandler;  // none: no data
};

// A poke waiting for the request that consumes it.
struct PendingPoke {
  std::string data;
  std::uint32_t kind = 0;
};
inline constexpr std::uint32_t kPokeWordSearch = 0x1000;
inline constexpr std::uint32_t kPokeIndexToString = 0x1001;

class TDDEConversation final {
 public:
  platform::Hconv hConv = 0;
  TDDETopic* topic = nullptr;
  TDDEService* service = nullptr;
  std::deque<PendingPoke> pendingPokes;  // oldest first
  std::unique_ptr<TDDEConversation> next;
  ~TDDEConversation();
};

// Runs an execute-command text on `target`; true when at least one command
// was recognised. The text is cut at its first NUL and after 4999 bytes.
bool RunExecuteCommands(std::string_view text, DdeTarget& target);

class DdeServer final {
 public:
  // `caption` heads the server's message boxes.
  DdeServer(platform::DdeService& dde, DdeTarget& target, platform::MessageService& messages,
            std::string caption);
  // Unregisters the service and destroys the tree and every conversation.
  ~DdeServer();
  DdeServer(const DdeServer&) = delete;
  DdeServer& operator=(const DdeServer&) = delete;

  // Builds the service tree and registers the service name; a failure is
  // told to the user and the reader goes on without DDE. True when registered.
  bool Register();

  // The transaction callback.
  platform::DdeResult DDECallBack(const platform::DdeTransaction& transaction);

  const TDDEService* services() const { return m_services.get(); }
  const TDDEConversation* conversations() const { return m_conversations.get(); }

  static constexpr std::string_view kServiceName = "QMVView";
  // Pokes a conversation may keep waiting; more are refused.
  static constexpr std::size_t kMaxPendingPokes = 64;
  // The execute text's block, its NUL included.
  static constexpr std::size_t kExecuteBlock = 5000;
  // A WordSearch poke: at most this much of the text is used.
  static constexpr std::size_t kMaxSearchText = 1000;

 private:
  TDDEConversation* findConversation(platform::Hconv hConv) const;
  TDDEService* findService(platform::Hsz hsz) const;
  static TDDETopic* findTopic(const TDDEService* service, platform::Hsz hsz);
  static TDDEItem* findItem(const TDDETopic* topic, platform::Hsz hsz);
  TDDETopic* addTopic(TDDEService& service, std::string_view name);
  TDDEItem* addItem(TDDETopic& topic, std::string_view name);

  platform::DdeData wildConnect(platform::Hsz service, platform::Hsz topic) const;
  std::uint32_t pokeArgument(TDDEConversation& conversation, std::uint32_t kind,
                             const platform::DdeData& data);
  platform::DdeData wordSearch(TDDEConversation& conversation);
  platform::DdeData indexToString(TDDEConversation& conversation);
  void criticalError();

  platform::DdeService& m_dde;
  DdeTarget& m_target;
  platform::MessageService& m_messages;
  std::string m_caption;
  std::unique_ptr<TDDEService> m_services;
  std::unique_ptr<TDDEConversation> m_conversations;
  bool m_registered = false;
};

}  // namespace veltrix::app
