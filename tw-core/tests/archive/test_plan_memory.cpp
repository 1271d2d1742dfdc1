// What planning an extraction holds at its peak, counted by this program's own allocator: a
// listing of deep paths must not grow into many times its size while it is checked.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tw-core/archive/extract/plan.hpp"

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* counted(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = live += malloc_usable_size(p);
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

void uncounted(void* p) noexcept {
  if (p == nullptr) return;
  live -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace tw {
namespace {

// Files 128 levels down, as a ZIP of many members in one deep folder lists them.
std::vector<ArchiveMember> deep_listing(std::size_t count) {
  std::string folder;
  for (int i = 0; i < 127; ++i) folder += "d/";
  std::vector<ArchiveMember> members(count);
  for (std::size_t i = 0; i < count; ++i) {
    ArchiveMember& m = members[i];
    m.path = folder + "f" + std::to_string(i);
    m.stored_path = m.path;
    m.size = 1;
    m.compressed_size = 1;
    m.external_attributes = 0100644u << 16;
    m.version_made_by = 3 << 8;
  }
  return members;
}

TEST(ExtractPlanMemory, ADeepListingIsPlannedInLessRoomThanItTakes) {
  const std::size_t before = live.load();
  const std::vector<ArchiveMember> members = deep_listing(20'000);
  const std::size_t listing = live.load() - before;
  const std::size_t start = live.load();
  peak = start;
  {
    auto plan = plan_whole_archive(members, nullptr, {}, nullptr);
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_EQ(plan->files, members.size());
  }
  const std::size_t planning = peak.load() - start;
  EXPECT_LT(planning, listing) << "planning held " << planning << " bytes for a listing of " << listing;
}

}  // namespace
}  // namespace tw
