// Save-state records are file formats: their sizes are pinned here as well as
// by static assertions, so a test run shows a broken layout by name.
#include <gtest/gtest.h>

#include "core/bus.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/zapper.h"

TEST(RecordLayout, SectionSizes) {
  EXPECT_EQ(sizeof(CycCpu), 20u);
  EXPECT_EQ(sizeof(CycHw), 2072u);
  EXPECT_EQ(sizeof(CycRegion), 8u);
  EXPECT_EQ(sizeof(CycExtraLines), 8u);
  EXPECT_EQ(sizeof(CycZapper), 24u);
}
