// The line loop's table walk, run under sim65 with a hook in place of WSYNC (table_walk.s), and
// the assembled bytes checked in as viewer_bytes.h against a fresh assembly of the sources.
// Both need cc65 (ca65, ld65, sim65) and are skipped, saying so, where it is not installed.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_support.h"
#include "viewer/tests/fixtures.h"

namespace gtia::testing {
namespace {

const std::filesystem::path ViewerSource = GTIA_VIEWER_SOURCE;

bool HaveCc65() { return RunCommand("command -v ca65 ld65 sim65 >/dev/null 2>&1") == 0; }

// The registers recorded at every line end: the blank line above the picture and lines 0 .. H - 2,
// then once the interrupt is over, with the last line's colours stored (the vertical blank puts
// line 0's back from the shadows).
std::vector<std::array<uint8_t, 9>> WalkTables(const DisplayFiles& files) {
  ScratchFolder folder;
  Bytes fixture = files.changes;
  fixture.push_back(static_cast<uint8_t>(files.height));
  fixture.push_back(0x22);
  fixture.insert(fixture.end(), files.initial.begin(), files.initial.end());
  WriteFile("fixture.bin", fixture);
  const std::string tools = "ca65 -I " + (ViewerSource / "asm").string() + " --bin-include-dir . -o walk.o " +
                            (ViewerSource / "tests/table_walk.s").string() + " && ld65 -C " +
                            (ViewerSource / "tests/table_walk.cfg").string() + " -o walk walk.o";
  EXPECT_EQ(RunCommand(tools), 0) << tools;
  EXPECT_EQ(RunCommand("sim65 -x 10000000 walk > log"), 0) << "the walk did not end";
  const Bytes log = ReadFile("log");
  std::vector<std::array<uint8_t, 9>> records(log.size() / 9);
  for (size_t i = 0; i < records.size(); ++i) std::copy_n(log.begin() + static_cast<ptrdiff_t>(9 * i), 9, records[i].begin());
  return records;
}

struct WalkCase {
  const char* name;
  DisplayFiles files;
};
void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

// Line 1 changes register 3 in both slots (slot 1's colour stays); line 2 changes nothing;
// line 3 changes registers 0 and 8, the first and the last.
DisplayFiles HandMadeRecords() {
  DisplayFiles files = RandomDisplayFiles(18, 4, 1, true);
  files.initial = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  const auto record = [&files](int line, size_t slot, uint8_t reg, uint8_t colour) {
    files.changes[slot * 512 + static_cast<size_t>(line - 1)] = reg;
    files.changes[slot * 512 + 256 + static_cast<size_t>(line - 1)] = colour;
  };
  record(1, 0, 3, 100);
  record(1, 1, 3, 102);
  record(2, 0, 0, 10);
  record(2, 1, 0, 10);
  record(3, 0, 0, 200);
  record(3, 1, 8, 254);
  return files;
}

class TableWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TableWalk, EveryLineHasTheDecodersRegisters) {
  if (!HaveCc65()) GTEST_SKIP() << "cc65 (ca65, ld65, sim65) is not installed: the table walk is not run";
  const DisplayFiles& files = GetParam().files;
  const auto records = WalkTables(files);
  const auto expected = LineRegisters(files);
  ASSERT_EQ(records.size(), expected.size() + 1) << "line ends recorded";
  EXPECT_EQ(records.front(), files.initial) << "before line 0";
  for (size_t line = 0; line < expected.size(); ++line) {
    EXPECT_EQ(records[line + 1], expected[line]) << "line " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, TableWalk,
    ::testing::Values(WalkCase{"SlotOrderFillRecordsFirstAndLastRegister", HandMadeRecords()},
                      WalkCase{"TwoLines", RandomDisplayFiles(18, 2, 5, true)},
                      WalkCase{"OneFrame192Lines", RandomDisplayFiles(18, 192, 6, true)},
                      WalkCase{"TallestAcrossBothSplits", RandomDisplayFiles(18, 239, 8, true)}),
    [](const ::testing::TestParamInfo<WalkCase>& test) { return std::string(test.param.name); });

TEST(TableWalk, HandMadeRecordsAsWritten) {
  const auto lines = LineRegisters(HandMadeRecords());
  const std::array<uint8_t, 9> line1{10, 20, 30, 102, 50, 60, 70, 80, 90};
  const std::array<uint8_t, 9> line3{200, 20, 30, 102, 50, 60, 70, 80, 254};
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], line1);
  EXPECT_EQ(lines[2], line1);
  EXPECT_EQ(lines[3], line3);
}

TEST(ViewerBytes, CheckedInTablesMatchTheSources) {
  if (RunCommand("command -v ca65 ld65 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ca65 and ld65 (cc65) are not installed: viewer_bytes.h is not checked against viewer/asm";
  }
  ScratchFolder folder;
  ASSERT_EQ(RunCommand("bash " + (ViewerSource / "generate_bytes.sh").string() + " fresh"), 0);
  EXPECT_EQ(ReadFile("fresh/viewer_bytes.h"), ReadFile(ViewerSource / "viewer_bytes.h"))
      << "viewer/asm changed: run viewer/generate_bytes.sh";
  EXPECT_EQ(ReadFile("fresh/start_rom_bytes.h"), ReadFile(ViewerSource / "tests/start_rom_bytes.h"))
      << "viewer/tests/start_rom.s changed: run viewer/generate_bytes.sh";
}

}  // namespace
}  // namespace gtia::testing
