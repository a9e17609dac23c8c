/*
 * Tests AtomicShared. A shared pointer taken by load keeps its record alive after store replaces
 * it, and exchange returns the previous pointer and can leave the slot null. With three readers
 * loading while one writer stores 20000 records, no reader may see a record with mismatched
 * halves, or one older than a record it has already seen.
 */
#include "common/atomic_shared.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tindrale::common {
namespace {

struct Record {
    int a;
    int b;  // always -a: a torn read would show a + b != 0
};

// held owns the first record, so it is still readable after the slot moves on.
TEST(AtomicShared, LoadedRecordOutlivesReplacement) {
    AtomicShared<Record> slot(std::make_shared<const Record>(Record{1, -1}));
    auto held = slot.load();
    slot.store(std::make_shared<const Record>(Record{2, -2}));
    EXPECT_EQ(held->a, 1);
    EXPECT_EQ(slot.load()->a, 2);
    auto old = slot.exchange(nullptr);
    EXPECT_EQ(old->a, 2);
    EXPECT_EQ(slot.load(), nullptr);
}

// ASSERT inside a reader thread only returns from that lambda; the loop ends once stop is set
// after the last store.
TEST(AtomicShared, ReadersSeeWholeRecordsWhileWriterSwaps) {
    AtomicShared<Record> slot(std::make_shared<const Record>(Record{0, 0}));
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            int last = 0;
            while (!stop.load()) {
                auto rec = slot.load();
                ASSERT_EQ(rec->a + rec->b, 0);
                ASSERT_GE(rec->a, last);  // stores are seen in order
                last = rec->a;
            }
        });
    }
    // Each store publishes a newly allocated const record; a record is never changed after it is
    // published.
    for (int i = 1; i <= 20000; ++i) slot.store(std::make_shared<const Record>(Record{i, -i}));
    stop = true;
    for (auto& t : readers) t.join();
}

}  // namespace
}  // namespace tindrale::common
