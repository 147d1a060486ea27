#pragma once
// The Back path: one record per view the reader left behind, newest first, as
// a singly linked list through `next`. The dictionary window pushes and pops
// it; the settings code saves and loads it.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace veltrix::app {

struct TPrevious {
  std::uint8_t dictionary = 0;      // 1 when the children's dictionary was in use
  std::unique_ptr<TPrevious> next;  // the next older record, or none
  std::int32_t position = -1;       // word-list position of the entry
  std::int32_t foundInIndex = -1;   // selected Auto Search line, or -1

  TPrevious() = default;
  TPrevious(std::uint8_t dictionaryFlag, std::int32_t wordPosition, std::int32_t foundIn)
      : dictionary(dictionaryFlag), position(wordPosition), foundInIndex(foundIn) {}
  TPrevious(TPrevious&&) = default;
  TPrevious& operator=(TPrevious&&) = default;
  // Releases the older records one by one, so a long list cannot exhaust the stack.
  ~TPrevious() {
    while (next) next = std::move(next->next);
  }
};

// Puts `record` in front of `list`; it becomes the newest.
inline void PushBackRecord(std::unique_ptr<TPrevious>& list, std::unique_ptr<TPrevious> record) {
  record->next = std::move(list);
  list = std::move(record);
}

// A copy of the records from `newest` to the oldest.
inline std::unique_ptr<TPrevious> CopyBackList(const TPrevious* newest) {
  std::unique_ptr<TPrevious> head;
  std::unique_ptr<TPrevious>* tail = &head;
  for (; newest != nullptr; newest = newest->next.get()) {
    *tail = std::make_unique<TPrevious>(newest->dictionary, newest->position, newest->foundInIndex);
    tail = &(*tail)->next;
  }
  return head;
}

// The number of records from `newest` to the oldest.
inline std::size_t CountBackRecords(const TPrevious* newest) {
  std::size_t n = 0;
  for (; newest != nullptr; newest = newest->next.get()) ++n;
  return n;
}

}  // namespace veltrix::app
