/*
 * Checks Random as one number sequence shared by the whole process: seed restarts it, next moves
 * it on, and drawSeeded gives a seed's first number whatever other threads draw. The first test
 * compares against a sequence nobody has touched, so it must run before any other draw. The later
 * tests choose their own seeds and don't depend on what ran earlier.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/Random.h"

namespace {

using QELbase::Random;

// First in the file: the program has drawn nothing yet.
TEST(Random, UnseededStartsAsSeedOne) {
  const int32_t unseeded = Random::next();
  Random::seed(1);
  EXPECT_EQ(unseeded, Random::next());
}

struct SeedCase {
  uint32_t seed;
  std::vector<int32_t> numbers;
};

class RandomSequence : public ::testing::TestWithParam<SeedCase> {};

// The numbers that the Windows C runtime's rand gives after srand(seed).
TEST_P(RandomSequence, MatchesTheWindowsRuntime) {
  Random::seed(GetParam().seed);
  for (int32_t expected : GetParam().numbers) EXPECT_EQ(Random::next(), expected);
}

INSTANTIATE_TEST_SUITE_P(RandomSeeds, RandomSequence,
                         ::testing::Values(SeedCase{1, {41, 18467, 6334, 26500, 19169}},
                                           SeedCase{12345, {7584, 19164, 25795}},
                                           SeedCase{0xFFFFFFFF, {35}}));

TEST(Random, DrawsFromSeveralThreadsShareOneSequence) {
  Random::seed(7);
  std::vector<int32_t> expected;
  for (int i = 0; i < 400; ++i) expected.push_back(Random::next());
  // The same seed replays the same 400 numbers, now split over four threads of 100 draws, each
  // with its own vector.
  Random::seed(7);
  std::vector<int32_t> drawn[4];
  std::vector<std::thread> threads;
  for (auto& numbers : drawn) {
    threads.emplace_back([&numbers] {
      for (int i = 0; i < 100; ++i) numbers.push_back(Random::next());
    });
  }
  for (auto& t : threads) t.join();
  std::vector<int32_t> all;
  for (auto& numbers : drawn) all.insert(all.end(), numbers.begin(), numbers.end());
  // Scheduling decides which thread gets which number, so only the sorted lists can match. A
  // number lost or handed out twice would still show.
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

// Seeded draws racing plain draws on other threads still give each seed's
// first number.
TEST(Random, SeededDrawIsTheSeedsFirstNumber) {
  std::vector<std::thread> threads;
  std::vector<int32_t> seeded[2];
  threads.emplace_back([] {
    for (int i = 0; i < 2000; ++i) Random::next();
  });
  for (auto& numbers : seeded) {
    threads.emplace_back([&numbers] {
      for (int i = 0; i < 1000; ++i) numbers.push_back(Random::drawSeeded(12345));
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& numbers : seeded)
    for (int32_t n : numbers) ASSERT_EQ(n, 7584);
}

}  // namespace
