#pragma once
// The DDE service: the reader's stand-in for the platform's DDE management
// library. A server makes string handles for its service, topic and item
// names, registers its service name and answers transactions through one
// callback; the transport (platform/dde_socket.h) carries the transactions of
// other programs to that callback and its answers back.
//
// String handles are atoms: one non-zero number per name, names compared
// without regard to the case of ASCII letters, so two handles of the same
// name are equal. Data handles are plain byte strings here: a transaction's
// data is either absent or a (possibly empty) block of bytes.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/ascii.h"

namespace veltrix::platform {

// Transaction types, with the numbers other programs send on the wire.
inline constexpr std::uint16_t kXtypError = 0x8002;
inline constexpr std::uint16_t kXtypAdvData = 0x4010;
inline constexpr std::uint16_t kXtypAdvReq = 0x2022;
inline constexpr std::uint16_t kXtypAdvStart = 0x1030;
inline constexpr std::uint16_t kXtypAdvStop = 0x8040;
inline constexpr std::uint16_t kXtypExecute = 0x4050;
inline constexpr std::uint16_t kXtypConnect = 0x1062;
inline constexpr std::uint16_t kXtypConnectConfirm = 0x8072;
inline constexpr std::uint16_t kXtypDisconnect = 0x80C2;
inline constexpr std::uint16_t kXtypPoke = 0x4090;
inline constexpr std::uint16_t kXtypRequest = 0x20B0;
inline constexpr std::uint16_t kXtypWildConnect = 0x20E2;

// Acknowledgement flag words of poke and execute.
inline constexpr std::uint32_t kDdeFack = 0x8000;
inline constexpr std::uint32_t kDdeFnotProcessed = 0;

// The code page every string handle of the reader is made with.
inline constexpr int kCpWinAnsi = 1004;

using Hsz = std::uint32_t;
using Hconv = std::uint32_t;

using DdeData = std::optional<std::string>;

struct DdeTransaction {
  std::uint16_t type = 0;
  std::uint32_t format = 0;
  Hconv conversation = 0;
  Hsz hsz1 = 0;  // the topic
  Hsz hsz2 = 0;  // the service (connect) or the item (request, poke, advise)
  DdeData data;  // poke and execute
  std::uint32_t data1 = 0;
  std::uint32_t data2 = 0;
};

// A callback's answer: a number (TRUE/FALSE, a flag word) or a data handle.
struct DdeResult {
  std::uint32_t value = 0;
  DdeData data;
};

using DdeCallback = std::function<DdeResult(const DdeTransaction&)>;

// The names behind string handles; shared by the transport and the fake.
class DdeStringTable final {
 public:
  // The handle of `name` (made on first use; one more reference); 0 for a
  // name longer than kMaxName.
  Hsz create(std::string_view name) {
    if (name.size() > kMaxName) return 0;
    const std::string key = storage::AsciiUpper(name);
    auto it = m_byName.find(key);
    if (it == m_byName.end()) {
      const Hsz hsz = ++m_last == 0 ? ++m_last : m_last;
      it = m_byName.emplace(key, hsz).first;
      m_entries.emplace(hsz, Entry{std::string(name), key, 0});
    }
    ++m_entries.at(it->second).references;
    return it->second;
  }
  // Drops one reference; the handle goes with the last one.
  void free(Hsz hsz) {
    const auto it = m_entries.find(hsz);
    if (it == m_entries.end()) return;
    if (--it->second.references > 0) return;
    m_byName.erase(it->second.key);
    m_entries.erase(it);
  }
  // The handle of `name` when one exists, else 0; no reference is taken.
  Hsz find(std::string_view name) const {
    const auto it = m_byName.find(storage::AsciiUpper(name));
    return it == m_byName.end() ? 0 : it->second;
  }
  // The text the handle was first made with; empty for an unknown handle.
  std::string text(Hsz hsz) const {
    const auto it = m_entries.find(hsz);
    return it == m_entries.end() ? std::string() : it->second.text;
  }
  std::size_t size() const { return m_entries.size(); }

  static constexpr std::size_t kMaxName = 255;

 private:
  struct Entry {
    std::string text;
    std::string key;
    int references = 0;
  };
  std::map<std::string, Hsz> m_byName;
  std::map<Hsz, Entry> m_entries;
  Hsz m_last = 0;
};

// One instance of the DDE service, as a server uses it.
class DdeService {
 public:
  virtual ~DdeService() = default;
  virtual Hsz CreateStringHandle(std::string_view name, int codePage) = 0;
  virtual void FreeStringHandle(Hsz hsz) = 0;
  // 0 when the two handles name the same string (compared without case).
  virtual int CmpStringHandles(Hsz a, Hsz b) const { return a == b ? 0 : (a < b ? -1 : 1); }
  virtual std::string QueryString(Hsz hsz) const = 0;
  // Registers (or unregisters) `service`; false when that fails.
  virtual bool NameService(Hsz service, bool registerName) = 0;
};

// A DDE service for tests: strings in memory, registrations recorded, and the
// server's callback called directly.
class MemoryDde final : public DdeService {
 public:
  Hsz CreateStringHandle(std::string_view name, int codePage) override {
    (void)codePage;
    return m_strings.create(name);
  }
  void FreeStringHandle(Hsz hsz) override { m_strings.free(hsz); }
  std::string QueryString(Hsz hsz) const override { return m_strings.text(hsz); }
  bool NameService(Hsz service, bool registerName) override {
    (registerName ? registered : unregistered).push_back(QueryString(service));
    return nameServiceResult;
  }
  DdeStringTable& strings() { return m_strings; }

  bool nameServiceResult = true;
  std::vector<std::string> registered;
  std::vector<std::string> unregistered;

 private:
  DdeStringTable m_strings;
};

}  // namespace veltrix::platform
