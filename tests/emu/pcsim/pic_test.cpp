// The 8259 on its own: priorities, in-service blocking, end of interrupt, and requests held while
// masked.
#include "pcsim/pic.h"

#include <gtest/gtest.h>

namespace pcsim {
namespace {

TEST(Pic, TimerComesBeforeKeyboard) {
  Pic pic;
  pic.raise(1);
  pic.raise(0);
  ASSERT_EQ(pic.pending(), 0);
  EXPECT_EQ(pic.acknowledge(0), 0x08);
  EXPECT_EQ(pic.pending(), std::nullopt) << "IRQ1 waits while IRQ0 is in service";
  pic.write(Pic::kCommand, 0x20);  // non-specific EOI
  ASSERT_EQ(pic.pending(), 1);
  EXPECT_EQ(pic.acknowledge(1), 0x09);
  EXPECT_EQ(pic.in_service(), 0x02);
}

TEST(Pic, AHigherRequestInterruptsALowerInService) {
  Pic pic;
  pic.raise(1);
  pic.acknowledge(1);
  pic.raise(0);
  EXPECT_EQ(pic.pending(), 0);
  pic.acknowledge(0);
  pic.write(Pic::kCommand, 0x20);  // ends the highest in service: IRQ0
  EXPECT_EQ(pic.in_service(), 0x02);
  pic.write(Pic::kCommand, 0x61);  // specific EOI for IRQ1
  EXPECT_EQ(pic.in_service(), 0x00);
}

TEST(Pic, HoldsAMaskedRequestOnceUntilUnmasked) {
  Pic pic;
  pic.write(Pic::kData, 0x01);
  EXPECT_EQ(pic.read(Pic::kData), 0x01);
  pic.raise(0);
  pic.raise(0);  // a second edge while masked changes nothing
  EXPECT_EQ(pic.pending(), std::nullopt);
  pic.write(Pic::kData, 0x00);
  ASSERT_EQ(pic.pending(), 0);
  pic.acknowledge(0);
  pic.write(Pic::kCommand, 0x20);
  EXPECT_EQ(pic.pending(), std::nullopt) << "delivered once";
}

TEST(Pic, ReadsRequestsOrInServiceAsOcw3Chooses) {
  Pic pic;
  pic.raise(3);
  pic.raise(1);
  pic.acknowledge(1);
  EXPECT_EQ(pic.read(Pic::kCommand), 0x08) << "requests by default";
  pic.write(Pic::kCommand, 0x0B);
  EXPECT_EQ(pic.read(Pic::kCommand), 0x02);
  pic.write(Pic::kCommand, 0x0A);
  EXPECT_EQ(pic.read(Pic::kCommand), 0x08);
}

TEST(Pic, InitialisationSetsTheVectorBase) {
  Pic pic;
  pic.write(Pic::kData, 0xFF);
  pic.write(Pic::kCommand, 0x11);  // ICW1: edge, single... ICW4 needed
  EXPECT_EQ(pic.mask(), 0x00);
  pic.write(Pic::kData, 0x50);  // ICW2
  pic.write(Pic::kData, 0x01);  // ICW4
  pic.write(Pic::kData, 0xFE);  // now the mask again
  EXPECT_EQ(pic.mask(), 0xFE);
  pic.raise(1);
  EXPECT_EQ(pic.acknowledge(1), 0x51);
}

}  // namespace
}  // namespace pcsim
