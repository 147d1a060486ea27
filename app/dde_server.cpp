/*
 * Answers DDE transactions from a tree of services, topics and items, each node holding its string
 * handle. Register builds the tree, hangs the request and poke handlers on the items and registers
 * the name; until that succeeds DDECallBack answers nothing. A question takes two steps: a poke
 * queues its argument in the conversation, and a later request for the same item takes it out and
 * builds the reply. Execute texts skip the tree and go straight to the target through
 * RunExecuteCommands.
 */
#include "app/dde_server.h"

#include <algorithm>
#include <cstring>

#include "app/frame_client.h"
#include "platform/messages.h"
#include "storage/ascii.h"
#include "storage/coding.h"

namespace veltrix::app {

using platform::DdeData;
using platform::DdeResult;
using platform::DdeTransaction;
using platform::Hsz;

namespace {

constexpr std::uint32_t kTrue = 1;
constexpr std::uint32_t kNoMatch = 0xFFFFFFFF;

// Names of a list, TAB between two, NUL after the last; none for an empty list.
template <typename Node>
DdeData NameList(const Node* head) {
  if (head == nullptr) return std::nullopt;
  std::string out;
  for (const Node* node = head; node != nullptr; node = node->next.get()) {
    if (node != head) out.push_back('\t');
    out += node->name;
  }
  // The NUL is pushed into the string so that it counts in the size and travels with the data.
  out.push_back('\0');
  return out;
}

// Takes the oldest pending poke of `kind` out of the conversation.
std::optional<PendingPoke> TakePoke(TDDEConversation& conversation, std::uint32_t kind) {
  // Kinds are matched, not just the front of the queue: with a WordSearch poke and then an
  // IndexToString poke waiting, a request for IndexToString takes the second and leaves the first
  // in place.
  auto& pokes = conversation.pendingPokes;
  for (auto it = pokes.begin(); it != pokes.end(); ++it) {
    if (it->kind != kind) continue;
    // The poke is moved out before erase destroys its slot; the loop returns at once because erase
    // invalidates the iterator.
    PendingPoke poke = std::move(*it);
    pokes.erase(it);
    return poke;
  }
  return std::nullopt;
}

}  // namespace

// --- The tree -----------------------------------------------------------------

TDDEString::TDDEString(platform::DdeService& dde, std::string_view text)
    : hsz(dde.CreateStringHandle(text, platform::kCpWinAnsi)), instance(&dde), name(text) {}

TDDEString::~TDDEString() {
  // Zero means the handle was never created, so there is nothing to free. The DDE service must
  // outlive each string, since the handle goes back through this pointer.
  if (hsz != 0) instance->FreeStringHandle(hsz);
}

// Long lists are unlinked one node at a time rather than by recursion.
template <typename Node>
void UnlinkList(std::unique_ptr<Node>& head) {
  while (head) head = std::move(head->next);
}

TDDEService::~TDDEService() {
  // This body runs before the base destructor, so the topics and their handles go before the
  // service's own handle.
  UnlinkList(topics);
}
TDDETopic::~TDDETopic() {
  UnlinkList(items);
}
TDDEItem::~TDDEItem() = default;
TDDEConversation::~TDDEConversation() = default;

// --- Execute commands -----------------------------------------------------------

bool RunExecuteCommands(std::string_view text, DdeTarget& target) {
  // The block as the server copies it: at most 4999 bytes and a NUL; the
  // commands end at the first NUL.
  std::string block(text.substr(0, DdeServer::kExecuteBlock - 1));
  block.resize(std::strlen(block.c_str()));
  bool recognised = false;
  std::size_t cursor = 0;
  // An empty block runs no command and returns false.
  bool more = !block.empty();
  while (more) {
    // Without a closing bracket the rest of the block counts as the last command.
    const std::size_t bracket = block.find(']', cursor);
    std::size_t end = bracket == std::string::npos ? block.size() : bracket;
    // The parenthesis that closes an argument list goes with the bracket.
    if (bracket != std::string::npos && bracket > cursor && block[bracket - 1] == ')') --end;
    // The segment keeps its opening bracket and loses the closing one. For
    // "[INDEXED_SEARCH(12,cat)]" the bracket is at 23 and the parenthesis at 22, so the segment is
    // the first 22 characters, and dropping the 16 of the prefix leaves "12,cat".
    const std::string_view segment = std::string_view(block).substr(cursor, end - cursor);

    bool known = true;
    // Each name is matched from the segment's first character, bracket included, so a space
    // between two commands makes the second one unknown. The substr offsets below are the prefix
    // lengths and must change with them.
    if (storage::AsciiStartsWithNoCase(segment, "[LOOKUP ")) {
      target.LookUpWord(segment.substr(8));
    } else if (storage::AsciiStartsWithNoCase(segment, "[INDEXED_LOOKUP ")) {
      target.ShowByPosition(segment.substr(16));
    } else if (storage::AsciiStartsWithNoCase(segment, "[INDEXED_SEARCH(")) {
      target.ShowSearchHit(segment.substr(16));
    } else if (storage::AsciiStartsWithNoCase(segment, "[VIEW.")) {
      target.ViewSection(segment.substr(6));
    } else if (storage::AsciiEqualNoCase(segment, "[EDIT.COPY")) {
      // Commands without an argument must match the whole segment; a prefix test here would also
      // catch "[EDIT.COPY_PHOTO" and keep it from its own branch.
      target.SendCommand(kCmdCopyEntry);
    } else if (storage::AsciiEqualNoCase(segment, "[EDIT.COPY_PHOTO")) {
      target.SendCommand(kCmdCopyPicture);
    } else if (storage::AsciiEqualNoCase(segment, "[FILE.EXIT")) {
      target.SendCommand(kCmdExit);
    } else if (storage::AsciiEqualNoCase(segment, "[BRING_TO_TOP")) {
      target.BringToTop();
    } else {
      known = false;
    }
    // An unknown command does not stop the run: later ones are still carried out, and one known
    // command is enough for a true result.
    recognised = recognised || known;

    // A bracket at the very end of the block ends the loop, so no empty segment is tried after it.
    more = bracket != std::string::npos && bracket + 1 < block.size();
    if (more) cursor = bracket + 1;
  }
  return recognised;
}

// --- The server -----------------------------------------------------------------

DdeServer::DdeServer(platform::DdeService& dde, DdeTarget& target,
                     platform::MessageService& messages, std::string caption)
    : m_dde(dde), m_target(target), m_messages(messages), m_caption(std::move(caption)) {}

DdeServer::~DdeServer() {
  // The name is withdrawn while its string handle still exists; destroying the tree frees that
  // handle.
  if (m_registered && m_services) m_dde.NameService(m_services->hsz, false);
  UnlinkList(m_services);
  UnlinkList(m_conversations);
}

// Inserts at the head and returns a plain pointer that the service's list owns. The node stays at
// its address when later topics go in front of it.
TDDETopic* DdeServer::addTopic(TDDEService& service, std::string_view name) {
  auto topic = std::make_unique<TDDETopic>(m_dde, name, &service);
  topic->next = std::move(service.topics);
  service.topics = std::move(topic);
  return service.topics.get();
}

// Head insertion makes replies run in reverse order of the calls: Viewer's list reads
// IndexToString, WordSearch, Formats, TopicItemList.
TDDEItem* DdeServer::addItem(TDDETopic& topic, std::string_view name) {
  auto item = std::make_unique<TDDEItem>(m_dde, name, &topic);
  item->next = std::move(topic.items);
  topic.items = std::move(item);
  return topic.items.get();
}

// On failure the tree stays until the destructor, but m_registered remains false, so callbacks get
// empty answers and the destructor withdraws no name.
bool DdeServer::Register() {
  auto service = std::make_unique<TDDEService>(m_dde, kServiceName);
  service->next = std::move(m_services);
  m_services = std::move(service);
  TDDEService& qmv = *m_services;

  // The list is reached through the item's own topic, so one handler serves both topics, and it is
  // read at request time, when the tree is complete.
  const auto itemList = [](TDDEConversation&, TDDEItem& item, std::uint32_t) {
    return NameList(item.topic->items.get());
  };
  const auto formats = [](TDDEConversation&, TDDEItem&, std::uint32_t) -> DdeData {
    // The length 5 takes in the literal's NUL, which a plain conversion from "TEXT" would drop.
    return std::string("TEXT", 5);
  };

  TDDETopic* viewer = addTopic(qmv, "Viewer");
  addItem(*viewer, "TopicItemList")->requestHandler = itemList;
  addItem(*viewer, "Formats")->requestHandler = formats;
  TDDEItem* search = addItem(*viewer, "WordSearch");
  // The handlers capture this; they live in the tree the server owns, and the server cannot be
  // copied.
  search->pokeHandler = [this](TDDEConversation& c, TDDEItem&, std::uint32_t, const DdeData& d) {
    return pokeArgument(c, kPokeWordSearch, d);
  };
  search->requestHandler = [this](TDDEConversation& c, TDDEItem&, std::uint32_t) {
    return wordSearch(c);
  };
  TDDEItem* index = addItem(*viewer, "IndexToString");
  index->pokeHandler = [this](TDDEConversation& c, TDDEItem&, std::uint32_t, const DdeData& d) {
    return pokeArgument(c, kPokeIndexToString, d);
  };
  index->requestHandler = [this](TDDEConversation& c, TDDEItem&, std::uint32_t) {
    return indexToString(c);
  };

  TDDETopic* system = addTopic(qmv, "System");
  addItem(*system, "Topics")->requestHandler = [](TDDEConversation&, TDDEItem& item,
                                                  std::uint32_t) {
    return NameList(item.topic->service->topics.get());
  };
  addItem(*system, "TopicItemList")->requestHandler = itemList;
  addItem(*system, "SysItems")->requestHandler = itemList;
  addItem(*system, "Formats")->requestHandler = formats;

  // A constructor cannot return a failure, so a handle of zero is the sign of it. The whole tree
  // is checked before the name is made known to other programs.
  bool stringsMade = qmv.hsz != 0 && qmv.topics != nullptr;
  for (const TDDETopic* topic = qmv.topics.get(); topic != nullptr; topic = topic->next.get()) {
    if (topic->hsz == 0) stringsMade = false;
    for (const TDDEItem* item = topic->items.get(); item != nullptr; item = item->next.get()) {
      if (item->hsz == 0) stringsMade = false;
    }
  }
  if (!stringsMade) {
    m_messages.ShowMessage("DDE String creation failed.", m_caption, platform::MessageIcon::kError);
    return false;
  }
  if (!m_dde.NameService(qmv.hsz, true)) {
    m_messages.ShowMessage("DDE Registration failed.", m_caption, platform::MessageIcon::kError);
    return false;
  }
  m_registered = true;
  return true;
}

TDDEConversation* DdeServer::findConversation(platform::Hconv hConv) const {
  for (TDDEConversation* c = m_conversations.get(); c != nullptr; c = c->next.get()) {
    if (c->hConv == hConv) return c;
  }
  return nullptr;
}

// Handles are compared through the DDE service rather than by value; a zero handle finds nothing.
TDDEService* DdeServer::findService(Hsz hsz) const {
  for (TDDEService* s = m_services.get(); s != nullptr; s = s->next.get()) {
    if (hsz != 0 && m_dde.CmpStringHandles(s->hsz, hsz) == 0) return s;
  }
  return nullptr;
}

// Accepts a null service, as findItem accepts a null topic, so lookups can be chained and a miss
// at one level comes out as null at the end.
TDDETopic* DdeServer::findTopic(const TDDEService* service, Hsz hsz) {
  if (service == nullptr || hsz == 0) return nullptr;
  for (TDDETopic* t = service->topics.get(); t != nullptr; t = t->next.get()) {
    if (t->instance->CmpStringHandles(t->hsz, hsz) == 0) return t;
  }
  return nullptr;
}

TDDEItem* DdeServer::findItem(const TDDETopic* topic, Hsz hsz) {
  if (topic == nullptr || hsz == 0) return nullptr;
  for (TDDEItem* i = topic->items.get(); i != nullptr; i = i->next.get()) {
    if (i->instance->CmpStringHandles(i->hsz, hsz) == 0) return i;
  }
  return nullptr;
}

// The meaning of the two handles depends on the type: on connecting, hsz1 is the topic and hsz2
// the service; for a request or poke, hsz1 is the topic and hsz2 the item.
DdeResult DdeServer::DDECallBack(const DdeTransaction& t) {
  // Before registration and after teardown there is nothing to answer with.
  if (!m_registered) return {};
  switch (t.type) {
    case platform::kXtypConnect:
      for (const TDDEService* s = m_services.get(); s != nullptr; s = s->next.get()) {
        // A plain connect must name its service; only the wildcard connect below treats zero as a
        // match for anything.
        if (t.hsz2 == 0 || m_dde.CmpStringHandles(s->hsz, t.hsz2) != 0) continue;
        if (findTopic(s, t.hsz1) != nullptr) return {kTrue, std::nullopt};
      }
      return {};
    case platform::kXtypWildConnect:
      return {0, wildConnect(t.hsz2, t.hsz1)};
    case platform::kXtypConnectConfirm: {
      // The record is made at confirmation, from the conversation handle that transaction carries;
      // later requests and pokes find their pending queue by it.
      auto conversation = std::make_unique<TDDEConversation>();
      conversation->hConv = t.conversation;
      conversation->service = findService(t.hsz2);
      conversation->topic = findTopic(conversation->service, t.hsz1);
      conversation->next = std::move(m_conversations);
      m_conversations = std::move(conversation);
      return {};
    }
    case platform::kXtypDisconnect:
      // Walks the owning links rather than the nodes, so the head and a middle record are unlinked
      // in the same way.
      for (std::unique_ptr<TDDEConversation>* link = &m_conversations; *link;
           link = &(*link)->next) {
        if ((*link)->hConv != t.conversation) continue;
        // The record is taken out of its link first, because its own next must then fill that
        // link. Its unanswered pokes are destroyed with it.
        std::unique_ptr<TDDEConversation> gone = std::move(*link);
        *link = std::move(gone->next);
        break;
      }
      return {};
    case platform::kXtypRequest:
    case platform::kXtypPoke: {
      TDDEConversation* conversation = findConversation(t.conversation);
      if (conversation == nullptr) return {};
      TDDEItem* item = findItem(findTopic(conversation->service, t.hsz1), t.hsz2);
      if (item == nullptr) return {};
      if (t.type == platform::kXtypRequest) {
        if (!item->requestHandler) return {};
        DdeData data = item->requestHandler(*conversation, *item, t.format);
        // Values in braces are evaluated from left to right, so data is tested before it is moved
        // from.
        return {data ? kTrue : 0, std::move(data)};
      }
      if (!item->pokeHandler) return {};
      return {item->pokeHandler(*conversation, *item, t.format, t.data), std::nullopt};
    }
    case platform::kXtypExecute:
      // A transaction without data runs as an empty text and is reported as not processed.
      return {RunExecuteCommands(t.data.value_or(std::string()), m_target)
                  ? platform::kDdeFack
                  : platform::kDdeFnotProcessed,
              std::nullopt};
    case platform::kXtypAdvStart:
      // Hot and warm links are refused.
      return {};
    case platform::kXtypError:
      criticalError();
      return {};
    default:
      return {};
  }
}

// A zero handle stands for any service or topic. The reply is a run of service and topic handle
// pairs closed by a pair of zeros: with both handles zero, the two topics give 2 x 8 + 8 = 24
// bytes.
DdeData DdeServer::wildConnect(Hsz service, Hsz topic) const {
  std::string pairs;
  for (const TDDEService* s = m_services.get(); s != nullptr; s = s->next.get()) {
    if (service != 0 && m_dde.CmpStringHandles(s->hsz, service) != 0) continue;
    for (const TDDETopic* t = s->topics.get(); t != nullptr; t = t->next.get()) {
      if (topic != 0 && m_dde.CmpStringHandles(t->hsz, topic) != 0) continue;
      storage::PutFixed32(pairs, s->hsz);
      storage::PutFixed32(pairs, t->hsz);
    }
  }
  if (pairs.empty()) return std::nullopt;
  storage::PutFixed32(pairs, 0);
  storage::PutFixed32(pairs, 0);
  return pairs;
}

// Checks and trims the argument before queueing it, so the request handlers can rely on its form.
// The limit counts both kinds together, and a refused poke returns 0 and leaves the queue
// unchanged.
std::uint32_t DdeServer::pokeArgument(TDDEConversation& conversation, std::uint32_t kind,
                                      const DdeData& data) {
  if (conversation.pendingPokes.size() >= kMaxPendingPokes) return 0;
  std::string argument = data.value_or(std::string());
  if (kind == kPokeIndexToString) {
    // A list position is four bytes; a shorter poke carries none.
    if (argument.size() < 4) return 0;
    argument.resize(4);
  } else {
    argument.resize(std::min(argument.size(), kMaxSearchText));
    // Cuts at the first NUL, so a terminator sent with the word does not become part of the search
    // text.
    argument.resize(std::strlen(argument.c_str()));
  }
  conversation.pendingPokes.push_back({std::move(argument), kind});
  return platform::kDdeFack;
}

// The poke is used up even when the search then fails, so a second request needs a new poke.
DdeData DdeServer::wordSearch(TDDEConversation& conversation) {
  const std::optional<PendingPoke> poke = TakePoke(conversation, kPokeWordSearch);
  if (!poke) return std::nullopt;
  const std::uint32_t position = m_target.FindWord(poke->data);
  if (position == kNoMatch) return std::nullopt;
  std::optional<std::vector<std::uint32_t>> entries = m_target.GetOccurrences(position);
  if (!entries) return std::nullopt;
  // A headword found in no entry answers with itself.
  if (entries->empty()) entries->push_back(position);
  std::string reply;
  // Four bytes of count and eight of end marks make the 12; two entries give 12 + 6 = 18 bytes.
  reply.reserve(12 + 3 * entries->size());
  storage::PutFixed32(reply, static_cast<std::uint32_t>(entries->size()));
  for (const std::uint32_t entry : *entries) storage::PutFixed24(reply, entry);
  storage::PutFixed32(reply, 0xFFFFFFFF);
  storage::PutFixed32(reply, 0xFFFFFFFF);
  return reply;
}

DdeData DdeServer::indexToString(TDDEConversation& conversation) {
  const std::optional<PendingPoke> poke = TakePoke(conversation, kPokeIndexToString);
  if (!poke) return std::nullopt;
  // Reading four bytes is within bounds because pokeArgument queues this kind only at exactly that
  // length.
  const std::uint32_t position =
      storage::DecodeFixed32(reinterpret_cast<const std::uint8_t*>(poke->data.data()));
  std::optional<std::string> headword = m_target.GetWordRecord(position);
  if (!headword) return std::nullopt;
  headword->push_back('\0');
  return headword;
}

void DdeServer::criticalError() {
  m_messages.ShowMessage("A critical DDE error has occured.", m_caption,
                         platform::MessageIcon::kInformation);
}

}  // namespace veltrix::app
