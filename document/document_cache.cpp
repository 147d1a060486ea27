/*
 * Keeps shown documents in a list ordered by use, with a running byte total beside it. A lookup
 * moves its hit to the front; an insertion removes an equal holding of the same item, adds at the
 * front and trims from the back. The total has to change with each entry added or removed.
 */
#include "document/document_cache.h"

#include <algorithm>
#include <utility>

namespace veltrix::document {

std::shared_ptr<const TTMZFile> DocumentCache::Find(const void* archive,
                                                    std::string_view itemName,
                                                    std::optional<std::uint32_t> entry) {
  const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry& kept) { return kept.Matches(archive, itemName, entry); });
  if (it == m_entries.end()) return nullptr;
  // Splicing relinks the node without copying it, so the iterator is still valid for the return.
  m_entries.splice(m_entries.begin(), m_entries, it);
  return it->document;
}

void DocumentCache::Insert(const void* archive, std::string itemName,
                           std::shared_ptr<const TTMZFile> document) {
  if (!document || !document->IsLoaded() || m_maxDocuments == 0) return;
  // Stored with the entry, so that removal subtracts exactly what insertion added.
  const std::size_t bytes = document->MemorySize();
  if (bytes > m_maxBytes) return;
  std::erase_if(m_entries, [&](const Entry& entry) {
    if (entry.archive != archive || entry.itemName != itemName ||
        entry.document->IsSlice() != document->IsSlice() ||
        entry.document->FirstEntry() != document->FirstEntry())
      return false;
    m_bytes -= entry.bytes;
    return true;
  });
  m_entries.push_front(Entry{archive, std::move(itemName), std::move(document), bytes});
  m_bytes += bytes;
  // This cannot remove the new entry, which fits both bounds alone.
  while (m_entries.size() > m_maxDocuments || m_bytes > m_maxBytes) {
    m_bytes -= m_entries.back().bytes;
    m_entries.pop_back();
  }
}

bool DocumentCache::Contains(const void* archive, std::string_view itemName,
                             std::optional<std::uint32_t> entry) const {
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [&](const Entry& kept) { return kept.Matches(archive, itemName, entry); });
}

void DocumentCache::Clear() {
  m_entries.clear();
  m_bytes = 0;
}

}  // namespace veltrix::document
