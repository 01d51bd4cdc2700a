// The table of machines of pcspk make and pcspk info: what each machine makes of a sound. The XT's
// row holds to full runs of the same image on the XT (the emulator's, and `pcspk run`'s) and to
// what a cycle-exact model of the real 5160 plays; make prints the table info reads back from the
// image; the rates make's warning offers for the XT give it the widths it says.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>

#include "pcsim/machine.h"
#include "pcspk/embedded_player.h"
#include "pcspk/machines.h"
#include "pcspk/player_report.h"
#include "tests/command/bad_input/process.h"
#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kLimit = 300s;  // host time for one command, sanitizer builds included
constexpr const char* kTableMachines[] = {"xt", "at", "386sx-16", "486dx2-66", "pentium-100"};
// The table measures two ticks after the drift correction, the full run all of play after it: they
// agree within 0.02 % (the samples differ, and on the XT a cycle's time depends a little on its
// two counts).
constexpr double kSameSettledRate = 0.001;
// `pcspk run` averages over all of play, the drift correction's ticks (the BIOS's tick routine, the
// rebuilt pulse table) included: up to 0.5 % slower on the XT (22,050 Hz).
constexpr double kSameWholeRate = 0.01;
// The reference XT and pcsim's clocked model agree to about 1 % (README).
constexpr double kReferenceXt = 0.01;

bad_input::Outcome pcspk(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> argv = {PCSPK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return bad_input::run_bounded(argv, kLimit, cwd);
}

// What the reference XT plays: pulse widths, whether out of reach, the rate error where known.
struct XtRow {
  unsigned rate;
  unsigned widths;
  bool out_of_reach;
  std::optional<double> error;
};

constexpr XtRow kXtRows[] = {
    {5000, 3, false, std::nullopt},
    {8000, 2, true, -0.137},
    {11025, 2, false, std::nullopt},
    {22050, 2, false, std::nullopt},
};

// The demo made into an image at each rate of kXtRows, once for all tests, with what make printed.
class Images : public testing::Environment {
 public:
  static fs::path image(unsigned rate) { return dir_->path() / fmt::format("S{}.EXE", rate); }
  static const bad_input::Outcome& made(unsigned rate) { return made_->at(rate); }
  void SetUp() override {
    dir_ = new pcspk_test::TempDir;
    made_ = new std::map<unsigned, bad_input::Outcome>;
    for (const XtRow& row : kXtRows) {
      auto r = pcspk({"make", DEMO_WAV, "-o", image(row.rate).string(), "--rate", std::to_string(row.rate)},
                     dir_->path());
      ASSERT_EQ(r.status, 0) << r.describe();
      (*made_)[row.rate] = std::move(r);
    }
  }
  void TearDown() override {
    delete made_;
    delete dir_;
  }

 private:
  static inline pcspk_test::TempDir* dir_ = nullptr;
  static inline std::map<unsigned, bad_input::Outcome>* made_ = nullptr;
};

[[maybe_unused]] const auto* const kImages = testing::AddGlobalTestEnvironment(new Images);

json info_json(const fs::path& image) {
  const auto r = pcspk({"info", image.string(), "--json"}, image.parent_path());
  EXPECT_EQ(r.status, 0) << r.describe();
  return json::parse(r.out);
}

pcspk::PlayerFigures full_run(const fs::path& image, const char* machine) {
  pcsim::Machine m(pcspk::config_of(pcspk::find_machine(machine)));
  m.load(pcspk_test::read_file(image));
  pcspk::PlayerWatch watch(m, pcspk::embedded_player().symbols);
  const pcsim::RunResult r = watch.run();
  EXPECT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  return watch.figures();
}

class XtRowOf : public testing::TestWithParam<XtRow> {};

TEST_P(XtRowOf, TheTableHoldsToFullRunsAndTheReferenceXt) {
  const XtRow& row = GetParam();
  const json table = info_json(Images::image(row.rate))["machines"];
  ASSERT_TRUE(table.is_array());
  ASSERT_EQ(table.size(), std::size(kTableMachines));
  const json& xt = table[0];
  ASSERT_EQ(xt["machine"], "xt");
  ASSERT_TRUE(xt["failure"].is_null()) << xt;

  const pcspk::PlayerFigures full = full_run(Images::image(row.rate), "xt");
  EXPECT_EQ(xt["period"], full.final_period);
  EXPECT_EQ(xt["pulse_widths"], full.table_widths);
  EXPECT_NEAR(xt["played_rate"].get<double>() / full.settled_rate - 1, 0, kSameSettledRate)
      << xt << " against " << full.settled_rate;

  const auto run = pcspk({"run", Images::image(row.rate).string(), "--machine", "xt", "--json", "-o", "/dev/null"},
                         Images::image(row.rate).parent_path());
  ASSERT_EQ(run.status, 0) << run.describe();
  const json drift = json::parse(run.out)["player"]["playback"];
  EXPECT_EQ(xt["period"], drift["drift"]["final_period"]);
  EXPECT_EQ(xt["pulse_widths"], drift["drift"]["pulse_widths"]);  // every width the period leaves
  EXPECT_NEAR(xt["played_rate"].get<double>() / drift["played_rate"].get<double>() - 1, 0, kSameWholeRate)
      << xt << " against " << drift["played_rate"];

  EXPECT_EQ(xt["pulse_widths"], row.widths) << xt;
  EXPECT_EQ(xt["out_of_reach"], row.out_of_reach) << xt;
  if (row.error) {
    EXPECT_NEAR(xt["rate_error"].get<double>(), *row.error, kReferenceXt) << xt;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, XtRowOf, testing::ValuesIn(kXtRows),
                         [](const auto& info) { return std::to_string(info.param.rate) + "_hz"; });

// Every row, at one rate, holds to a full run on its machine: the stand-in it comes from plays
// with the level table (the pulse widths) and the period of the image itself.
TEST(MachineTable, EveryRowHoldsToAFullRun) {
  const fs::path image = Images::image(11025);
  const json table = info_json(image)["machines"];
  for (std::size_t i = 0; i < std::size(kTableMachines); ++i) {
    const json& row = table[i];
    const pcspk::PlayerFigures full = full_run(image, kTableMachines[i]);
    EXPECT_EQ(row["period"], full.final_period) << row;
    EXPECT_EQ(row["pulse_widths"], full.table_widths) << row;
    EXPECT_NEAR(row["played_rate"].get<double>() / full.settled_rate - 1, 0, kSameSettledRate)
        << row << " against " << full.settled_rate;
  }
}

// The rows of a printed table, each without its indent: the lines after its heading.
std::vector<std::string> table_rows(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t at = text.find("achines (the player run in pcsim");
  if (at == std::string::npos) return rows;
  at = text.find('\n', at);
  for (std::size_t i = 0; i < std::size(kTableMachines) && at != std::string::npos; ++i) {
    const std::size_t end = text.find('\n', at + 1);
    const std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    rows.push_back(line.substr(std::min(line.find_first_not_of(' '), line.size())));
    at = end;
  }
  return rows;
}

TEST(MachineTable, MakePrintsWhatInfoReads) {
  for (const XtRow& row : kXtRows) {
    const auto info = pcspk({"info", Images::image(row.rate).string()}, Images::image(row.rate).parent_path());
    ASSERT_EQ(info.status, 0) << info.describe();
    const std::vector<std::string> printed = table_rows(Images::made(row.rate).out);
    EXPECT_EQ(printed.size(), std::size(kTableMachines)) << Images::made(row.rate).out;
    EXPECT_EQ(printed, table_rows(info.out)) << Images::made(row.rate).out << info.out;
  }
  const json table = info_json(Images::image(kXtRows[0].rate))["machines"];
  for (std::size_t i = 0; i < std::size(kTableMachines); ++i) EXPECT_EQ(table[i]["machine"], kTableMachines[i]);
}

// The rates make's warning names for the XT give it the widths the warning says, and more than the
// sound's own rate does.
TEST(MachineTable, TheRatesOfferedForTheXtGiveItMoreWidths) {
  const unsigned rate = 11025;
  const std::string& err = Images::made(rate).err;
  const std::regex offer("([0-9]+) Hz gives ([0-9]+) widths");
  unsigned offers = 0;
  for (auto it = std::sregex_iterator(err.begin(), err.end(), offer); it != std::sregex_iterator(); ++it) {
    const std::string offered = (*it)[1];
    const unsigned widths = unsigned(std::stoul((*it)[2]));
    EXPECT_GE(widths, 4u) << err;
    pcspk_test::TempDir dir;
    const fs::path image = dir / "O.EXE";
    const auto made = pcspk({"make", DEMO_WAV, "-o", image.string(), "--rate", offered}, dir.path());
    ASSERT_EQ(made.status, 0) << made.describe();
    const json xt = info_json(image)["machines"][0];
    EXPECT_EQ(xt["pulse_widths"], widths) << offered << " Hz: " << xt;
    ++offers;
  }
  EXPECT_EQ(offers, 2u) << "one rate below 11025 Hz and one above: " << err;
}

}  // namespace
