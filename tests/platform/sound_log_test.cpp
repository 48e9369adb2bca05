// The headless sound record reads as the list of "FIELD OP" strings noted,
// in order, however often each repeats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/sound_log.h"

namespace hk {
namespace {

TEST(SoundLog, ReadsAsTheStringsNotedInOrder) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> notes;
  };
  const Case cases[] = {
      {"none", {}},
      {"one", {{"GunSound", "restart"}}},
      {"a run and a return", {{"A", "restart"}, {"A", "restart"}, {"B", "stop"}, {"A", "restart"}}},
      {"same field, other operations", {{"Gun", "load"}, {"Gun", "loop"}, {"Gun", "load"}}},
      // The same text split otherwise is another sound.
      {"split differently", {{"A B", "C"}, {"A", "B C"}, {"", "x"}, {"x", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh log for each case, so no notes carry over from the one before.
    SoundLog log;
    std::vector<std::string> expected;
    for (const auto& [field, operation] : c.notes) {
      log.Note(field, operation);
      // Joined by exactly one space even when a part is empty: {"", "x"} gives " x" and {"x", ""}
      // gives "x ". Both {"A B", "C"} and {"A", "B C"} give "A B C".
      expected.push_back(field + " " + operation);
    }
    EXPECT_EQ(log, expected);
    EXPECT_EQ(std::vector<std::string>(log), expected);
    // Must stop the test on a mismatch, since the loop below indexes the log up to the expected
    // size.
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) EXPECT_EQ(log[n], expected[n]);
  }
}

TEST(SoundLog, ClearedItReadsEmptyAndNotesAfresh) {
  SoundLog log;
  // Identical notes in a row still count one by one, so the size is 1000, not 1.
  for (int n = 0; n < 1000; ++n) log.Note("ExplosionSound", "restart");
  EXPECT_EQ(log.size(), 1000u);
  log.clear();
  EXPECT_TRUE(log.empty());
  log.Note("ButtonSound", "resume");
  EXPECT_EQ(log, (std::vector<std::string>{"ButtonSound resume"}));
  // Same field, other operation: equality has to compare the operation too.
  EXPECT_NE(log, (std::vector<std::string>{"ButtonSound restart"}));
}

}  // namespace
}  // namespace hk
