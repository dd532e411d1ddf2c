/*
 * Checks how list children named by numbers are chosen and weighted. nearestAngleNames ranks names
 * by distance, nearestTimeStep picks a step, and angleObjectsGet applies such choices to a nested
 * list of steps, rings and shots to fill up to four entries. weightAngleObjects and
 * sortAngleObjects then work on those entries alone, so their tests fill entries by hand through
 * place().
 */
#include <gtest/gtest.h>

#include "base/PrimParam.h"
#include "paramtree/HashedParamList.h"
#include "render/AngleObject.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using Entries = AngleObject[4];

// A list with children of the given names: lists when nested is set, else ints.
HashedParamList* listOf(std::initializer_list<const char*> names, bool nested = false) {
  // The caller takes ownership of the returned list, either in an Owned or by adding it to a
  // parent list.
  auto* list = new HashedParamList();
  int i = 0;
  for (const char* name : names) {
    QELapi::Param* child = nested ? static_cast<QELapi::Param*>(new HashedParamList())
                                  : static_cast<QELapi::Param*>(new PrimParam<int>(i++));
    EXPECT_TRUE(list->add(name, child, false)) << name;
  }
  return list;
}

double nearest(std::initializer_list<const char*> names, double target, int n, std::vector<double>* out) {
  QELbase::Owned<HashedParamList> list(listOf(names));
  // The slots start at 0, so a -1 seen by a test was written by nearestAngleNames to mark a place
  // it could not fill.
  out->assign(size_t(n), 0);
  return QELrender::nearestAngleNames(*list, target, n, out->data());
}

TEST(NearestAngleNames, NearestFirstTiesInListOrder) {
  std::vector<double> out;
  EXPECT_EQ(nearest({"0", "30", "60"}, 40, 2, &out), 2);
  EXPECT_EQ(out, (std::vector<double>{30, 60}));
  // From 350, name 0 is 10 away across the wrap and 270 is 80 away; a plain difference would put 0
  // last.
  EXPECT_EQ(nearest({"0", "90", "180", "270"}, 350, 2, &out), 2);
  EXPECT_EQ(out, (std::vector<double>{0, 270}));
  EXPECT_EQ(nearest({"0", "90", "180", "270"}, 45, 2, &out), 2);
  EXPECT_EQ(out, (std::vector<double>{0, 90}));
  EXPECT_EQ(nearest({"45"}, 0, 2, &out), 1);
  EXPECT_EQ(out, (std::vector<double>{45, -1}));
}

TEST(TimeSteps, CountAndNearest) {
  QELbase::Owned<HashedParamList> steps(listOf({"0", "1", "7"}));
  // The count is the highest step number plus one, 7 + 1 = 8, not the number of children.
  EXPECT_EQ(QELrender::timeStepCount(*steps), 8);
  QELbase::Owned<HashedParamList> even(listOf({"2", "4"}));
  // Steps 2 and 4 are both 1 away from 3, and the tie goes to 2.
  EXPECT_EQ(QELrender::nearestTimeStep(3, *even), 2);
  // Without a step 0 the missing 0 is never chosen.
  QELbase::Owned<HashedParamList> five(listOf({"5"}));
  EXPECT_EQ(QELrender::nearestTimeStep(2, *five), 5);
  QELbase::Owned<HashedParamList> none(new HashedParamList());
  EXPECT_EQ(QELrender::timeStepCount(*none), 0);
  EXPECT_EQ(QELrender::nearestTimeStep(3, *none), 0);
  QELbase::Owned<HashedParamList> huge(listOf({"99999999999999999999"}));
  // A name too large for the type is held at the maximum instead of wrapping when one is added.
  EXPECT_EQ(QELrender::timeStepCount(*huge), INT32_MAX);
}

void place(Entries& e, int i, double ring, double shot) {
  e[i].ringAngle = ring;
  e[i].shotAngle = shot;
  e[i].shot.reset(new PrimParam<int>(i));
}

TEST(WeightAngleObjects, ExactHitsKeepOnlyTheirEntries) {
  Entries e;
  place(e, 0, 30, 0);
  place(e, 1, 30, 90);
  place(e, 2, 60, 0);
  place(e, 3, 60, 90);
  QELrender::weightAngleObjects(e, 4, 30, 90);
  EXPECT_EQ(e[1].weight, 1.0);
  EXPECT_EQ(e[0].weight + e[2].weight + e[3].weight, 0.0);

  // The weights of the previous call are overwritten. Ring 30 is hit exactly, so ring 60 gets
  // nothing; shots 0 and 90 are 30 and 60 away, and 1/30 to 1/60 gives 2/3 and 1/3.
  QELrender::weightAngleObjects(e, 4, 30, 30);
  EXPECT_NEAR(e[0].weight, 2.0 / 3, 1e-12);
  EXPECT_NEAR(e[1].weight, 1.0 / 3, 1e-12);
  EXPECT_EQ(e[2].weight + e[3].weight, 0.0);

  // Without an exact hit each entry counts as 1 / (ring distance × shot distance), divided by the
  // sum so that the weights add up to 1. Here they come to 4/9, 2/9, 2/9 and 1/9.
  QELrender::weightAngleObjects(e, 4, 40, 30);
  const double raw[4] = {1 / (10.0 * 30), 1 / (10.0 * 60), 1 / (20.0 * 30), 1 / (20.0 * 60)};
  const double sum = raw[0] + raw[1] + raw[2] + raw[3];
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(e[i].weight, raw[i] / sum, 1e-12) << i;
}

TEST(SortAngleObjects, ShotsFirstByRingThenShot) {
  Entries e;
  // Entry 0 is left without a shot, so sorting must move it behind the three filled ones.
  place(e, 1, 60, 10);
  place(e, 2, 30, 90);
  place(e, 3, 30, 0);
  QELrender::sortAngleObjects(e, 4);
  EXPECT_EQ(e[0].shotAngle, 0);
  EXPECT_EQ(e[1].shotAngle, 90);
  EXPECT_EQ(e[2].ringAngle, 60);
  EXPECT_FALSE(e[3].shot);
}

class AngleObjectsGet : public qeltest::StreamLibrary {};

TEST_F(AngleObjectsGet, ChoosesTheNearestRingsAndShots) {
  QELbase::Owned<HashedParamList> channel(new HashedParamList());
  auto* step = new HashedParamList();
  for (const char* ring : {"0", "30", "60"}) {
    step->add(ring, listOf({"0", "90", "180", "270"}), false);
  }
  channel->add("0", step, false);
  Entries e;
  // The step goes in as the one wanted and comes back as the one used: 4 becomes 0, the only step
  // in the channel.
  int32_t chosen = 4;
  ASSERT_TRUE(AngleObject::angleObjectsGet(*channel, &chosen, 40, 350, 2, 2, e));
  EXPECT_EQ(chosen, 0);
  const double expected[4][2] = {{30, 0}, {30, 270}, {60, 0}, {60, 270}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e[i].ringAngle, expected[i][0]) << i;
    EXPECT_EQ(e[i].shotAngle, expected[i][1]) << i;
    EXPECT_TRUE(e[i].shot) << i;
  }
}

TEST_F(AngleObjectsGet, MissingListsAreLogged) {
  QELbase::Owned<HashedParamList> empty(new HashedParamList());
  Entries e;
  int32_t step = 3;
  EXPECT_FALSE(AngleObject::angleObjectsGet(*empty, &step, 0, 0, 2, 2, e));
  ASSERT_FALSE(loggedMessages().empty());
  // The message names step 0 although 3 was asked for, because the nearest step of an empty list
  // is 0.
  EXPECT_EQ(loggedMessages()[0], "AngleObject::angleObjectsGet:  could not get timeStepList 0 from list /");
}

}  // namespace
