#pragma once
// The documents shown last, kept decoded, so that going back to an entry of
// one of them, or to a neighbouring headword, does not inflate and decode the
// whole document again. Bounded by a number of documents and by bytes; the
// least recently used goes first. Documents are shared: one that is evicted
// stays alive while a view still shows it.
//
// A document is known by its archive and its item name; what is kept of it
// is either the whole document or one entry held alone (TTMZFile::IsSlice),
// so a lookup asks for the entry it needs. The owner keeps the cache no
// longer than the archives it names (the reader model holds both).

#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "document/tmz_file.h"

namespace veltrix::document {

class DocumentCache final {
 public:
  static constexpr std::size_t kDefaultDocuments = 32;
  static constexpr std::size_t kDefaultBytes = 8u << 20;

  explicit DocumentCache(std::size_t maxDocuments = kDefaultDocuments,
                         std::size_t maxBytes = kDefaultBytes)
      : m_maxDocuments(maxDocuments), m_maxBytes(maxBytes) {}

  // A kept document of that item that holds `entry` (any, without one), made
  // the most recently used; null when none is kept.
  std::shared_ptr<const TTMZFile> Find(const void* archive, std::string_view itemName,
                                       std::optional<std::uint32_t> entry = std::nullopt);
  // Keeps a loaded document, in place of what was kept of the same item with
  // the same entries (an empty one, the result of a failed open, is
  // not kept, so the next show tries again). A document larger than the byte
  // bound is not kept either.
  void Insert(const void* archive, std::string itemName, std::shared_ptr<const TTMZFile> document);
  void Clear();
  // Whether the document is kept, without making it the most recently used.
  bool Contains(const void* archive, std::string_view itemName,
                std::optional<std::uint32_t> entry = std::nullopt) const;

  std::size_t size() const { return m_entries.size(); }
  std::size_t bytes() const { return m_bytes; }

 private:
  struct Entry {
    const void* archive;
    std::string itemName;
    std::shared_ptr<const TTMZFile> document;
    std::size_t bytes;

    bool Matches(const void* a, std::string_view name, std::optional<std::uint32_t> entry) const {
      return archive == a && itemName == name && (!entry || document->HoldsEntry(*entry));
    }
  };

  std::size_t m_maxDocuments;
  std::size_t m_maxBytes;
  std::size_t m_bytes = 0;
  std::list<Entry> m_entries;  // most recently used first
};

}  // namespace veltrix::document
