/*
 * Drives the chained hash table through its public calls and pins two contracts: the order in
 * which entries are enumerated, and who frees keys and values. Buckets come out in the order they
 * were first used, with the entries of one bucket oldest first. Ownership is followed with a
 * counter that tracked values raise when destroyed, and with allocation hooks that record blocks.
 * Hooks and their globals are shared state, so a check installs them right before the calls it
 * measures and puts null back right after.
 */
#include "base/HashTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/IdString.h"
#include "base/TLabel.h"

namespace {

using QELbase::Hashtable;
using QELbase::IdString;
using QELbase::newCell;

// A library object that counts its destruction.
struct Tracked final : QELapi::BaseObject, QELbase::Allocated {
  Tracked(int32_t v, int* destroyedCount) : value(v), destroyed(destroyedCount) {}
  // The counter goes up while the object is still alive, because its members must not be read once
  // destroyObject has run.
  void destroy(uint32_t flags) override {
    ++*destroyed;
    QELbase::destroyObject(this, flags);
  }
  int32_t value;
  int* destroyed;
};

using IntTable = Hashtable<int32_t, Tracked>;

IntTable* makeIntTable(int32_t buckets) {
  return QEL_NEW IntTable(buckets, &QELbase::hashInteger, &QELbase::equalIntegers);
}

// Copies the values out in enumeration order. The array from getValues is the caller's to release,
// while the values it points to stay with the table. An empty table gives null and a count of 0.
template <class K, class V>
std::vector<V> valuesOf(const Hashtable<K, V>& table) {
  int32_t count = -1;
  V** values = table.getValues(&count);
  std::vector<V> out;
  for (int32_t i = 0; i < count; ++i) out.push_back(*values[i]);
  QELbase::release(values);
  return out;
}

std::vector<int32_t> valuesOf(const IntTable& table) {
  int32_t count = -1;
  Tracked** values = table.getValues(&count);
  std::vector<int32_t> out;
  for (int32_t i = 0; i < count; ++i) out.push_back(values[i]->value);
  QELbase::release(values);
  return out;
}

// Fixture for a table that owns its entries. TearDown clears whatever is left and expects one
// destruction per put, which catches both a leaked value and one destroyed twice. A test that
// inserts its own stack objects must empty the table before it ends.
class IntTableTest : public ::testing::Test {
 protected:
  void TearDown() override {
    table.clear(true, true);
    EXPECT_EQ(destroyed, made);
  }
  void put(int32_t key, int32_t value) {
    ++made;
    table.insert(newCell<int32_t>(__FILE_NAME__, __LINE__, key), QEL_NEW Tracked(value, &destroyed));
  }
  Tracked* get(int32_t key) { return table.get(&key); }
  void erase(int32_t key) { table.erase(&key, true, true); }

  int made = 0;
  int destroyed = 0;
  IntTable table{4, &QELbase::hashInteger, &QELbase::equalIntegers};
};

TEST(Hashtable, BucketCountIsTheNextPowerOfTwo) {
  struct Case {
    int32_t request;
    uint32_t buckets;
  };
  const Case cases[] = {{1, 1},       {2, 2},       {3, 4},         {1000, 1024},
                        {1024, 1024}, {1025, 2048}, {65536, 65536}, {0, 0}};
  for (const Case& c : cases) {
    const IntTable table(c.request, &QELbase::hashInteger, &QELbase::equalIntegers);
    EXPECT_EQ(table.bucketCount(), c.buckets) << c.request;
    // The mask is the bucket count less one: 1000 gives 1024 buckets and mask 1023. With no
    // buckets it is 0 and does not wrap round.
    EXPECT_EQ(table.mask(), c.buckets ? c.buckets - 1 : 0) << c.request;
    EXPECT_EQ(table.count(), 0);
  }
}

// Inserting an equal key adds a second entry and replaces nothing. Lookup and erase both act on
// the oldest one, so the value 2 shows only after 1 is gone.
TEST_F(IntTableTest, EqualKeysStackOldestFirst) {
  put(7, 1);
  put(7, 2);
  EXPECT_EQ(table.count(), 2);
  EXPECT_EQ(get(7)->value, 1);
  erase(7);
  EXPECT_EQ(get(7)->value, 2);
  erase(7);
  EXPECT_EQ(get(7), nullptr);
  EXPECT_EQ(table.count(), 0);
  erase(7);
  EXPECT_EQ(table.count(), 0);
}

TEST_F(IntTableTest, EnumeratesBucketsInOrderOfFirstUse) {
  // Four buckets: 5 and 9 share bucket 1, 2 is in bucket 2, 4 in bucket 0.
  put(5, 50);
  put(2, 20);
  put(9, 90);
  put(4, 40);
  // Key 5 opens bucket 1 and key 2 opens bucket 2; 9 then joins bucket 1 behind 5, so 90 comes
  // before 20 although it went in later.
  EXPECT_EQ(valuesOf(table), (std::vector<int32_t>{50, 90, 20, 40}));

  int32_t count = 0;
  IntTable::Entry** entries = table.getEntries(&count);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(*entries[1]->key, 9);
  EXPECT_EQ(entries[1]->value->value, 90);
  QELbase::release(entries);

  IntTable::Entry* entry = nullptr;
  uint32_t bucket = 99;
  const int32_t probe = 9;
  ASSERT_TRUE(table.find(&probe, &entry, &bucket));
  EXPECT_EQ(bucket, 1u);
  EXPECT_EQ(entry->value->value, 90);
  // 13 has the same low two bits as 5 and 9, so the miss is decided by comparing keys in an
  // occupied bucket.
  const int32_t absent = 13;
  EXPECT_FALSE(table.find(&absent));
}

TEST_F(IntTableTest, AnEmptiedBucketComesBackLast) {
  put(1, 10);
  put(2, 20);
  put(3, 30);
  erase(1);
  EXPECT_EQ(valuesOf(table), (std::vector<int32_t>{20, 30}));
  // 5 falls in bucket 1 again, but that bucket lost its place when key 1 left it, so 50 comes
  // after 30.
  put(5, 50);
  EXPECT_EQ(valuesOf(table), (std::vector<int32_t>{20, 30, 50}));
}

// Blocks made through the allocation hook while a check counts them.
int gMade = 0;
void* countingAllocate(uint64_t size, const char* file, int32_t line) {
  ++gMade;
  return QELbase::defaultAllocate(size, file, line);
}

// A key that comes and goes (a stream opened and closed) takes nothing from
// the hooks, wherever it falls; keys that share a bucket or fill more
// buckets do, and give it all back when they go.
TEST_F(IntTableTest, ASingleKeyComesAndGoesWithoutAllocating) {
  int32_t keys[] = {1, 2, 5, 9};
  Tracked values[] = {{10, &destroyed}, {20, &destroyed}, {50, &destroyed}, {90, &destroyed}};
  // Runs one action with a fresh counter and with the hook in place only for that time, so the
  // arrays made by valuesOf are not counted.
  const auto counted = [](auto act) {
    gMade = 0;
    QELbase::setAllocationHooks(&countingAllocate, nullptr);
    act();
    QELbase::setAllocationHooks(nullptr, nullptr);
    return gMade;
  };
  for (int32_t& key : keys) {
    const int allocations = counted([&] {
      table.insert(&key, &values[0]);
      EXPECT_EQ(table.get(&key), &values[0]);
      table.erase(&key, false, false);
    });
    EXPECT_EQ(allocations, 0) << key;
    EXPECT_EQ(table.get(&key), nullptr) << key;
  }
  // 1, 5 and 9 share bucket 1; 2 has bucket 2.
  const int allocations = counted([&] {
    for (int i = 0; i < 4; ++i) table.insert(&keys[i], &values[i]);
  });
  EXPECT_GT(allocations, 0);
  EXPECT_EQ(valuesOf(table), (std::vector<int32_t>{10, 50, 90, 20}));
  table.erase(&keys[2], false, false);
  EXPECT_EQ(valuesOf(table), (std::vector<int32_t>{10, 90, 20}));
  table.erase(&keys[0], false, false);
  EXPECT_EQ(valuesOf(table), (std::vector<int32_t>{90, 20}));
  // With 9 gone bucket 1 is empty, so key 1 reopens it behind bucket 2 and 10 comes last.
  table.erase(&keys[3], false, false);
  table.insert(&keys[0], &values[0]);
  EXPECT_EQ(valuesOf(table), (std::vector<int32_t>{20, 10}));
  // The table must be empty before TearDown, whose clear frees keys and values and would otherwise
  // be handed stack addresses.
  table.clear(false, false);
  EXPECT_EQ(valuesOf(table), std::vector<int32_t>{});
  EXPECT_EQ(destroyed, 0);
}

// Swapping carries every bucket across, the table's own among them, and
// both tables go on finding, erasing and enumerating as before.
TEST(Hashtable, SwapCarriesEveryBucketAcross) {
  struct Case {
    std::vector<int32_t> left;
    std::vector<int32_t> right;
  };
  // Each list is written in enumeration order so that it can serve as the expected result: 1 and 5
  // share bucket 1, so they stand together before 2.
  const Case cases[] = {
      {{1, 2, 3}, {5, 6}}, {{1}, {}}, {{}, {2}}, {{1, 5, 2}, {3}}, {{}, {}},
  };
  for (const Case& c : cases) {
    Hashtable<int32_t, int32_t> left(4, &QELbase::hashInteger, &QELbase::equalIntegers);
    Hashtable<int32_t, int32_t> right(4, &QELbase::hashInteger, &QELbase::equalIntegers);
    std::vector<int32_t> keys(c.left);
    keys.insert(keys.end(), c.right.begin(), c.right.end());
    for (size_t i = 0; i < keys.size(); ++i) {
      int32_t* key = &keys[i];
      (i < c.left.size() ? left : right).insert(key, key);
    }
    left.swap(right);
    EXPECT_EQ(valuesOf(left), c.right);
    EXPECT_EQ(valuesOf(right), c.left);
    for (const auto& [table, expected] : {std::pair{&left, &c.right}, std::pair{&right, &c.left}}) {
      EXPECT_EQ(table->count(), int32_t(expected->size()));
      for (int32_t key : *expected) {
        ASSERT_NE(table->get(&key), nullptr) << key;
        EXPECT_EQ(*table->get(&key), key);
      }
      // Emptied without freeing: a table that still held these vector elements would free them in
      // its destructor.
      for (int32_t key : *expected) table->erase(&key, false, false);
      EXPECT_EQ(table->count(), 0);
      EXPECT_EQ(valuesOf(*table), std::vector<int32_t>{});
      int32_t again = 7;
      table->insert(&again, &again);
      EXPECT_EQ(valuesOf(*table), std::vector<int32_t>{7});
      table->erase(&again, false, false);
    }
  }
}

TEST(Hashtable, EmptyTableEnumeratesToNull) {
  const IntTable table(16, &QELbase::hashInteger, &QELbase::equalIntegers);
  int32_t count = -1;
  EXPECT_EQ(table.getValues(&count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(table.getEntries(&count), nullptr);
  EXPECT_EQ(count, 0);
}

// Blocks released through the free hook while a check records them.
std::set<void*>* gFreed = nullptr;
void recordingFree(void* block, const char* file, int32_t line) {
  if (gFreed && block) gFreed->insert(block);
  QELbase::defaultFree(block, file, line);
}

TEST(Hashtable, WhatEachClearingFrees) {
  struct Case {
    const char* what;
    void (*act)(IntTable&);
    bool keysFreed;
    bool valuesFreed;
  };
  // The flags describe the call and the later destruction taken together. A table destroyed as it
  // stands frees both; after deleteKeys the values are left to the caller, and setSize drops the
  // entries and frees neither.
  const Case cases[] = {
      {"destruction", [](IntTable&) {}, true, true},
      {"deleteKeys then destruction", [](IntTable& t) { t.deleteKeys(); }, true, false},
      {"deleteAll", [](IntTable& t) { t.deleteAll(); }, true, true},
      {"clear of values", [](IntTable& t) { t.clear(false, true); }, false, true},
      {"setSize", [](IntTable& t) { t.setSize(8); }, false, false},
  };
  for (const Case& c : cases) {
    int destroyed = 0;
    std::vector<int32_t*> keys;
    std::vector<Tracked*> values;
    // Three keys in two buckets make 0 and 2 share one, so freeing has to follow a chain too.
    IntTable* table = makeIntTable(2);
    for (int32_t k = 0; k < 3; ++k) {
      keys.push_back(newCell<int32_t>(__FILE_NAME__, __LINE__, k));
      values.push_back(QEL_NEW Tracked(k, &destroyed));
      table->insert(keys.back(), values.back());
    }
    std::set<void*> freed;
    gFreed = &freed;
    QELbase::setAllocationHooks(nullptr, &recordingFree);
    c.act(*table);
    delete table;
    QELbase::setAllocationHooks(nullptr, nullptr);
    // The global must let go of the set before the set goes out of scope.
    gFreed = nullptr;

    EXPECT_EQ(destroyed, c.valuesFreed ? 3 : 0) << c.what;
    for (int32_t* key : keys) {
      EXPECT_EQ(freed.count(key), c.keysFreed ? 1u : 0u) << c.what;
      if (!c.keysFreed) QELbase::Deallocator<int32_t>::free(key);
    }
    if (!c.valuesFreed) {
      for (Tracked* value : values) QELbase::destroy(value);
    }
  }
}

TEST(Hashtable, SetSizeStartsOverEmpty) {
  int destroyed = 0;
  Tracked value(1, &destroyed);
  int32_t key = 1;
  IntTable table(4, &QELbase::hashInteger, &QELbase::equalIntegers);
  table.insert(&key, &value);
  // Resizing does not carry entries over: the table forgets them without freeing, which matters
  // here because both are on the stack.
  table.setSize(1000);
  EXPECT_EQ(table.count(), 0);
  EXPECT_EQ(table.bucketCount(), 1024u);
  EXPECT_EQ(table.get(&key), nullptr);
  EXPECT_EQ(destroyed, 0);

  // With no buckets left, an insert still has somewhere to go.
  table.setSize(0);
  EXPECT_EQ(table.get(&key), nullptr);
  table.insert(&key, &value);
  EXPECT_EQ(table.get(&key), &value);
  EXPECT_EQ(table.bucketCount(), 1u);
  table.clear(false, false);
}

TEST(Hashtable, OneBucketHoldsEveryKeyInInsertionOrder) {
  Hashtable<int32_t, int32_t> table(1, &QELbase::hashInteger, &QELbase::equalIntegers);
  for (int32_t k : {9, 3, 1000000, -4})
    table.insert(newCell<int32_t>(__FILE_NAME__, __LINE__, k),
                 newCell<int32_t>(__FILE_NAME__, __LINE__, k * 2));
  EXPECT_EQ(valuesOf(table), (std::vector<int32_t>{18, 6, 2000000, -8}));
  const int32_t probe = -4;
  EXPECT_EQ(*table.get(&probe), -8);
}

// String keys land in the bucket of the string hash: byte i of an 8-bit
// text goes to byte (i mod 4) of the hash; a UTF-16 unit's high byte one
// place further.
TEST(Hashtable, StringKeysEnumerateByTheirHash) {
  struct Key {
    TLabel text;
    uint32_t hash;
  };
  // The fifth letter of abcde wraps round: 0x65 meets 0x61 in the lowest byte and leaves 0x04,
  // hence bucket 4. In the last text 0x0163 is the third unit, so 0x63 goes to byte 2 and 0x01 to
  // byte 3, and the bucket is 1.
  const Key keys[] = {
      {TLabel("b"), 0x62},
      {TLabel("a"), 0x61},
      {TLabel("ab"), 0x6261},
      {TLabel(u"q"), 0x71},
      {TLabel("c"), 0x63},
      {TLabel(u"\u0161"), 0x0161},
      {TLabel("abcde"), 0x64636261 ^ 0x65},
      {TLabel(u"ab\u0163"), 0x01636261},
  };
  Hashtable<TLabel, int32_t> table(16, &QELbase::hashLabel<TLabel>, &QELbase::equalLabels<TLabel>);
  int32_t index = 0;
  for (const Key& k : keys) {
    EXPECT_EQ(k.text.hash(), k.hash) << index;
    table.insert(QEL_NEW TLabel(k.text), newCell<int32_t>(__FILE_NAME__, __LINE__, index++));
  }
  // Buckets 2, 1, 3, 4 in order of first use.
  EXPECT_EQ(valuesOf(table), (std::vector<int32_t>{0, 1, 2, 3, 5, 7, 4, 6}));

  // Equal texts find each other across encodings.
  const TLabel wide(u"ab");
  EXPECT_EQ(*table.get(&wide), 2);
  // This text hashes to 0x6162 and so shares bucket 2 with "b"; only the comparison of texts
  // rejects it.
  const TLabel other("ba");
  EXPECT_EQ(table.get(&other), nullptr);
}

TEST(Hashtable, IdentifierKeysEnumerateByTheirHash) {
  struct Key {
    std::vector<uint8_t> bytes;
    int32_t bucket;
  };
  // Four buckets: the low two bits of the XOR of bytes 0, 4, 8, ...
  const Key keys[] = {
      {{0x05}, 1}, {{0x02}, 2}, {{}, 0}, {{0x01, 0x00, 0x00, 0x00, 0x03}, 2}, {{0x04, 0x07}, 0},
  };
  // Only every fourth byte reaches the low bits: 0x01 XOR 0x03 gives bucket 2, while the 0x07 in
  // the last key goes to the second byte of the hash and leaves bucket 0 as it is.
  Hashtable<IdString, int32_t> table(4, &QELbase::hashId, &QELbase::equalIds);
  int32_t index = 0;
  for (const Key& k : keys) {
    auto* id = QEL_NEW IdString(k.bytes.data(), int32_t(k.bytes.size()));
    EXPECT_EQ(int32_t(id->hash() & 3), k.bucket) << index;
    table.insert(id, newCell<int32_t>(__FILE_NAME__, __LINE__, index++));
  }
  EXPECT_EQ(valuesOf(table), (std::vector<int32_t>{0, 1, 3, 2, 4}));

  const uint8_t probeBytes[] = {0x01, 0x00, 0x00, 0x00, 0x03};
  const IdString probe(probeBytes, 5);
  EXPECT_EQ(*table.get(&probe), 3);
  const IdString shorter(probeBytes, 4);
  EXPECT_EQ(table.get(&shorter), nullptr);
}

TEST(Hashtable, PointerKeysSpreadOverTheBuckets) {
  constexpr int kObjects = 1024;
  std::vector<Tracked*> objects;
  int destroyed = 0;
  Hashtable<Tracked, Tracked> table(kObjects, &QELbase::hashPointer<Tracked>,
                                    &QELbase::equalPointers<Tracked>);
  std::set<uint32_t> buckets;
  for (int i = 0; i < kObjects; ++i) {
    objects.push_back(QEL_NEW Tracked(i, &destroyed));
    table.insert(objects.back(), objects.back());
    buckets.insert(QELbase::hashPointer(objects.back()) & table.mask());
  }
  // Heap blocks share their upper 32 bits and their low alignment bits.
  EXPECT_GT(buckets.size(), size_t(kObjects / 2));
  for (Tracked* object : objects) EXPECT_EQ(table.get(object), object);
  // Frees each object as a key and leaves no values for the destructor, so the count is 1024 and
  // not twice that.
  table.deleteKeys();
  EXPECT_EQ(destroyed, kObjects);
}

}  // namespace
