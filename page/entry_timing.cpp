/*
 * Measures how long an entry takes to show, around a view that needs to know nothing of it. With
 * the log off the entry goes straight on. With it on, the page's document and cache are examined
 * first, then the view shows the entry, then the page is painted, the last two each under a clock
 * of its own.
 */
#include "page/entry_timing.h"

#include <algorithm>
#include <cstdio>

#include "document/document_cache.h"
#include "document/entry_view.h"
#include "platform/timing_log.h"

namespace veltrix::page {

EntryTimingListener::EntryTimingListener(ReaderListener& view, document::TDictionaryPage& page)
    : m_view(view), m_page(page) {}

void EntryTimingListener::ShowEntry(const EntryToShow& entry) {
  platform::TimingLog& timing = platform::TimingLog::instance();
  if (!timing.enabled()) {
    m_view.ShowEntry(entry);
    return;
  }
  const auto started = platform::TimingLog::Clock::now();
  // A document is loaded when the view changes document (or holds another entry
  // of it alone) and the cache does not hold it.
  const auto number = static_cast<std::uint32_t>(std::max<std::int16_t>(entry.entry, 0));
  // Worked out before the view gets the entry, because showing it changes what the page holds.
  const bool other = m_page.Document() == nullptr || m_page.FileNumber() != entry.document ||
                     !m_page.Document()->HoldsEntry(number);
  const document::DocumentCache* cache = m_page.documentCache();
  const bool cached =
      other && cache != nullptr && cache->Contains(entry.archive, entry.itemName, number);
  const bool loads = other && !cached;
  m_view.ShowEntry(entry);
  const double showMs = platform::TimingLog::millisecondsSince(started);
  const auto paintStarted = platform::TimingLog::Clock::now();
  // repaint() paints before it returns; update() would only queue the paint and leave nothing to
  // measure.
  m_page.repaint();
  const double paintMs = platform::TimingLog::millisecondsSince(paintStarted);
  char line[160];
  std::snprintf(line, sizeof line,
                " document=%u loaded=%d cached=%d show_ms=%.3f paint_ms=%.3f lines=%zu",
                static_cast<unsigned>(entry.document), loads ? 1 : 0, cached ? 1 : 0, showMs,
                paintMs, m_page.Lines().size());
  timing.write("entry " + entry.headword + line);
}

}  // namespace veltrix::page
