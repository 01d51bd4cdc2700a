// INT 15h C0h: the system configuration table with the machine's model byte, or "not supported".
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "rig.h"

namespace pcsim_test {
namespace {

constexpr uint16_t kCarry = 0x0001;
constexpr uint16_t kInterrupt = 0x0200;
constexpr uint8_t kUnsupported = 0x86;

struct Model {
  std::optional<uint8_t> model;
  uint8_t submodel;
};

class SystemConfig : public testing::TestWithParam<Model> {};

TEST_P(SystemConfig, ReportsTheMachinesModel) {
  pcsim::Config config;
  config.model_byte = GetParam().model;
  config.submodel = GetParam().submodel;
  Rig rig(PROG(CONFIG), config);
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  const uint16_t flags = rig.read16("result_flags");
  const uint16_t ax = rig.read16("result_ax");
  EXPECT_TRUE(flags & kInterrupt) << "the caller's flags come back";
  if (GetParam().model) {
    EXPECT_FALSE(flags & kCarry);
    EXPECT_EQ(ax >> 8, 0);
    EXPECT_EQ(rig.read16("result_es"), 0xF000);
    EXPECT_NE(rig.read16("result_bx"), 0);
    EXPECT_EQ(rig.read16("table_length"), 8);
    EXPECT_EQ(rig.read16("table_model"), *GetParam().model | GetParam().submodel << 8);
    EXPECT_EQ(rig.machine().exit_code(), *GetParam().model);
    // Old programs look for the model byte at F000:FFFE.
    EXPECT_EQ(rig.machine().read8(0xFFFFE), *GetParam().model);
  } else {
    EXPECT_TRUE(flags & kCarry);
    EXPECT_EQ(ax >> 8, kUnsupported);
    EXPECT_EQ(rig.read16("result_es"), 0) << "ES:BX untouched";
    EXPECT_EQ(rig.read16("result_bx"), 0);
    EXPECT_EQ(rig.machine().exit_code(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, SystemConfig,
                         testing::Values(Model{0xFC, 0x00}, Model{0xFC, 0x04}, Model{0xF8, 0x09}, Model{0xFE, 0x00},
                                         Model{std::nullopt, 0}),
                         [](const auto& info) {
                           return info.param.model
                                      ? fmt::format("model_{:02X}_sub_{:02X}", *info.param.model, info.param.submodel)
                                      : std::string("not_supported");
                         });

}  // namespace
}  // namespace pcsim_test
