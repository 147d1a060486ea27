#pragma once
// Work spread over the cores: items made on a few threads, any of them in any
// order, and handed to the caller one by one in item order, so that what is
// built from them does not depend on the threads or their timing.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrix::build {

// The cores this process may run on (its affinity), at least one.
inline std::size_t UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<std::size_t>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Calls `make(i)` for every i below `count` on `threads` threads (0: one per
// usable core) and `take(i, result)` on the calling thread for i = 0, 1, ...
// in turn, as soon as item i is made. `take` returning false stops the work:
// items not yet begun are not made. Returns whether every item was taken.
// Made items are held until taken, and no item is begun more than
// kItemsAheadPerThread per thread ahead of the next one to take, so a slow
// item holds back the work and memory of only that many after it.
inline constexpr std::size_t kItemsAheadPerThread = 4;

template <typename Make, typename Take>
bool MakeInParallelTakeInOrder(std::size_t count, std::size_t threads, Make make, Take take) {
  using Result = decltype(make(std::size_t{0}));
  if (threads == 0) threads = UsableCores();
  threads = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(count, 1));
  const std::size_t ahead = threads * kItemsAheadPerThread;
  std::vector<std::unique_ptr<Result>> results(count);  // made, not yet taken
  std::mutex mutex;
  std::condition_variable made;  // the item to take next was made
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> taken{0};  // written under `mutex`
  // The workers waiting for room, by the item each is to make, each woken
  // alone once its item fits (or the work stops), not all at every take;
  // guarded by `mutex`.
  std::map<std::size_t, std::condition_variable*> waiting;
  bool stop = false;  // guarded by `mutex`
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      if (i >= taken + ahead) {
        std::unique_lock lock(mutex);
        std::condition_variable room;
        waiting.emplace(i, &room);
        room.wait(lock, [&] { return stop || i < taken + ahead; });
        waiting.erase(i);
        if (stop) return;
      }
      auto result = std::make_unique<Result>(make(i));
      const std::lock_guard lock(mutex);
      results[i] = std::move(result);
      if (i == taken) made.notify_one();  // the one item the caller may be waiting for
    }
  };
  std::vector<std::jthread> pool;  // joined before the state above goes
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::size_t i = 0; i < count; ++i) {
    std::unique_ptr<Result> result;
    {
      std::unique_lock lock(mutex);
      made.wait(lock, [&] { return results[i] != nullptr; });
      result = std::move(results[i]);
      taken = i + 1;
      for (auto it = waiting.begin(); it != waiting.end() && it->first < taken + ahead; ++it)
        it->second->notify_one();
    }
    if (!take(i, std::move(*result))) {
      next = count;
      const std::lock_guard lock(mutex);
      stop = true;
      for (const auto& [item, room] : waiting) room->notify_one();
      return false;
    }
  }
  return true;
}

}  // namespace veltrix::build
