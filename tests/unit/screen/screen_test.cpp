/*
 * Checks Screen against a RecordingBackend that logs opens, paints and the grid at each key wait.
 * The surface opens on SetUp, writes are clipped to the 25-by-48 grid and repaint only the cells
 * that changed, key waits drop every event that is not a key, and a cancel or a failed open ends
 * the process. The file also covers InputQueue, ParseKeyScript and the JSON-lines transcript that
 * a Screen writes when it is given a path.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <fstream>

#include "screen/transcript.h"
#include "support/recording_backend.h"
#include "support/temp_dir.h"

namespace updater::screen {
namespace {

using testing::RecordingBackend;
using testing::RowAttrs;
using testing::RowText;

const std::string kBlankRow(48, ' ');

TEST(Screen, SurfaceExistsFromTheFirstClearOn) {
  RecordingBackend::Log log;
  Screen screen(std::make_unique<RecordingBackend>(log, std::vector<Event>{}), "");
  screen.Write(1, 1, "early", "+W/N");
  EXPECT_EQ(log.opens, 0);
  EXPECT_TRUE(log.paints.empty());
  screen.SetUp();
  EXPECT_EQ(log.opens, 1);
  ASSERT_EQ(log.paints.size(), 1u);
  // 25 rows times 48 columns: the first paint sends all 1200 cells.
  EXPECT_EQ(log.paints[0].size(), 25u * 48u);  // the first paint shows all
  EXPECT_EQ(RowText(screen.grid(), 1), kBlankRow);
}

TEST(Screen, WriteClipsAtTheGridAndPaintsOnlyChangedCells) {
  RecordingBackend::Log log;
  Screen screen(std::make_unique<RecordingBackend>(log, std::vector<Event>{}), "");
  screen.SetUp();
  const std::string long_text(60, 'x');
  // From column 40, only eight of the 60 characters fit in the 48-column row.
  screen.Write(3, 40, long_text, "+W/N");
  EXPECT_EQ(RowText(screen.grid(), 3), std::string(40, ' ') + std::string(8, 'x'));
  EXPECT_EQ(RowText(screen.grid(), 4), kBlankRow);  // nothing wraps
  EXPECT_EQ(log.paints.back().size(), 8u);

  const std::size_t paints = log.paints.size();
  // Each position lies one step outside the grid: row 25 or -1, or column 48 or -1.
  for (const auto& [row, column] : std::vector<std::pair<int, int>>{
           {25, 0}, {-1, 0}, {0, 48}, {0, -1}}) {
    screen.Write(row, column, "abc", "+W/R");
  }
  EXPECT_EQ(log.paints.size(), paints);  // nothing changed, nothing painted

  // Writing what is already there paints nothing; changing one of the two cells paints just that
  // one.
  screen.Write(3, 40, "xx", "+W/N");  // same cells again
  EXPECT_EQ(log.paints.size(), paints);
  screen.Write(3, 40, "xy", "+W/N");
  EXPECT_EQ(log.paints.back().size(), 1u);
}

TEST(Screen, ClearLeavesStandardBlanks) {
  RecordingBackend::Log log;
  Screen screen(std::make_unique<RecordingBackend>(log, std::vector<Event>{}), "");
  screen.SetUp();
  screen.Write(5, 0, "abc", "+W/R");
  screen.Clear();
  screen.Write(0, 0, "x", "+W/N");
  EXPECT_EQ(RowText(screen.grid(), 0), "x" + std::string(47, ' '));
  EXPECT_EQ(RowAttrs(screen.grid(), 0)[0], 0x0F);
  for (int row = 0; row < 25; ++row) {
    const auto attrs = RowAttrs(screen.grid(), row);
    // Column 0 of row 0 holds the 0x0F write; every other cell must be back to 0x07.
    for (int column = row == 0 ? 1 : 0; column < 48; ++column) {
      ASSERT_EQ(attrs[static_cast<std::size_t>(column)], 0x07) << row << "," << column;
    }
  }
}

TEST(Screen, CodePage437BytesShowAsTheirCharacters) {
  RecordingBackend::Log log;
  Screen screen(std::make_unique<RecordingBackend>(log, std::vector<Event>{}), "");
  screen.SetUp();
  // The length of 10 keeps the embedded NUL byte, which shows as a blank; the 21 UTF-8 bytes
  // compared hold ten characters.
  screen.Write(0, 0, std::string("[\x11\xD9]\x00\x84\x81\x94\x01\x7F", 10), "+W/N");
  EXPECT_EQ(RowText(screen.grid(), 0).substr(0, 21),
            "[\u25C4\u2518] \u00E4\u00FC\u00F6\u263A\u2302");
}

TEST(Screen, WaitDiscardsEverythingButKeys) {
  RecordingBackend::Log log;
  Screen screen(
      std::make_unique<RecordingBackend>(
          log, std::vector<Event>{{EventKind::kMouse, 0},
                                  {EventKind::kClose, 0},
                                  {EventKind::kFocus, 0},
                                  {EventKind::kMouseMove, 0},
                                  {EventKind::kKey, 65},
                                  {EventKind::kKey, 27}}),
      "");
  screen.SetUp();
  // The mouse, close, focus and movement events queued ahead of 65 are all dropped.
  EXPECT_EQ(screen.WaitKey(), 65);
  EXPECT_EQ(screen.WaitKey(), 27);
}

TEST(Screen, CancelKeyEndsTheProgramAndGivesTheDeviceBack) {
  // EXPECT_EXIT runs the block in a child process; the cancel event must end it with status 0
  // before std::exit(3) is reached.
  EXPECT_EXIT(
      {
        RecordingBackend::Log log;
        Screen screen(std::make_unique<RecordingBackend>(
                          log, std::vector<Event>{{EventKind::kCancel, 0}}),
                      "");
        screen.SetUp();
        (void)screen.WaitKey();
        std::exit(3);  // never reached
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Screen, SurfaceThatCannotBeCreatedEndsWithStatusOne) {
  // With can_open false the backend refuses the surface, and SetUp must then end the process with
  // status 1.
  EXPECT_EXIT(
      {
        RecordingBackend::Log log;
        Screen screen(std::make_unique<RecordingBackend>(
                          log, std::vector<Event>{}, /*can_open=*/false),
                      "");
        screen.SetUp();
        std::exit(3);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(InputQueue, HoldsAtMost127EventsAndMergesMovements) {
  InputQueue queue;
  // Two movements in a row merge into one entry, so the 126 keys after them fill the 127 places
  // and the next push is refused.
  EXPECT_TRUE(queue.Push({EventKind::kMouseMove, 0}));
  EXPECT_TRUE(queue.Push({EventKind::kMouseMove, 0}));
  EXPECT_EQ(queue.size(), 1u);
  for (int i = 1; i < 127; ++i) {
    EXPECT_TRUE(queue.Push({EventKind::kKey, i}));
  }
  EXPECT_FALSE(queue.Push({EventKind::kKey, 999}));
  EXPECT_EQ(queue.size(), 127u);
  EXPECT_EQ(queue.Pop()->kind, EventKind::kMouseMove);
  EXPECT_EQ(queue.Pop()->code, 1);  // oldest first
}

TEST(KeyScript, Tokens) {
  std::vector<Event> events;
  ASSERT_TRUE(ParseKeyScript("13,27,altc,close,mouse,65", events));
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].code, 13);
  EXPECT_EQ(events[2].kind, EventKind::kCancel);
  EXPECT_EQ(events[3].kind, EventKind::kClose);
  EXPECT_EQ(events[4].kind, EventKind::kMouse);
  ASSERT_TRUE(ParseKeyScript("", events));
  EXPECT_TRUE(events.empty());
  // Empty tokens, signs, blanks, hex and upper-case words are all rejected.
  for (const char* bad : {"x", "13,", ",13", "13,,27", "-1", "1 3", "ALTC", "0x0d"}) {
    EXPECT_FALSE(ParseKeyScript(bad, events)) << bad;
  }
}

class TranscriptTest : public testing::TempDirTest {};

TEST_F(TranscriptTest, RecordsWaitsKeysPausesAndTheEnd) {
  const std::string path = PathOf("t.jsonl");
  {
    // A headless backend replays the two events, and the transcript is written to path.
    Screen screen(MakeHeadlessBackend({{EventKind::kMouse, 0}, {EventKind::kKey, 13}}),
                  path);
    screen.SetUp();
    // The quote and backslash exercise JSON escaping; the five cells get attribute 0x4F.
    screen.Write(24, 0, "\"a\\b\"", "+W/R");
    EXPECT_EQ(screen.WaitKey(), 13);
    screen.Pause(0);
    screen.Finish();
  }
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  // Four lines: the wait, the key, the sleep and the exit; the mouse event before the key leaves
  // no line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("{\"event\":\"wait\",\"title\":\"Valdorinex Updater v1.5\",\"rows\":[", 0), 0u);
  // The five escaped characters plus 43 blanks make up all 48 cells of row 24.
  EXPECT_NE(lines[0].find("\"\\\"a\\\\b\\\"" + std::string(43, ' ') + "\"]"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1], "{\"event\":\"key\",\"code\":13}");
  EXPECT_EQ(lines[2], "{\"event\":\"sleep\",\"seconds\":0}");
  EXPECT_EQ(lines[3].rfind("{\"event\":\"exit\",", 0), 0u);
  // Each row's attributes are 96 hex digits, two per cell: 4F for the five written cells of row 24
  // and 07 everywhere else.
  const std::string expected_attrs =
      "\"attrs\":[" + [] {
        std::string rows;
        for (int row = 0; row < 25; ++row) {
          std::string hex;
          for (int column = 0; column < 48; ++column) {
            hex += (row == 24 && column < 5) ? "4F" : "07";
          }
          rows += (row ? ",\"" : "\"") + hex + "\"";
        }
        return rows;
      }() + "]}";
  EXPECT_NE(lines[3].find(expected_attrs), std::string::npos) << lines[3];
}

}  // namespace
}  // namespace updater::screen
