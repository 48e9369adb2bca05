// The model reader: the run time's line ends and number rules, values kept
// to their field's width, and the refused values.
#include "data/model_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <stdexcept>

#include "data_fixtures.h"

namespace hk {
namespace {

using test::ModelText;
using test::ErrorOf;
using test::TempDir;

// The exact message of a line that is no number; lines are counted from 1, and the text is quoted
// with its spaces.
std::string BadLine(const std::string& text, int line, const std::string& path) {
  return "\"" + text + "\" is not a valid integer value (line " + std::to_string(line) + " of " + path + ")";
}

// Ten lines joined with the given line end.
std::string Lines(std::initializer_list<const char*> lines, const std::string& end = "\r\n") {
  std::string out;
  for (const char* l : lines) out += std::string(l) + end;
  return out;
}

TEST(ModelFile, CrLfFileLoadsIntoTheChopper) {
  TempDir dir;
  const std::string path = dir.Write("Models/PLeft/LALW_1/Model.mdl", ModelText(1, 20, 3000, 5, 4, 40, 22, 3));
  const TModelValues m = ReadModelFile(path);
  TSprite chopper;
  chopper.Armor = 1;  // a used chopper gets its stores back
  // Armor, fuel, rockets and bombs each fill both the current value and its maximum. The speed is
  // not put into the sprite but returned, for the caller to keep.
  const std::uint8_t speed = ApplyModel(m, chopper);
  EXPECT_EQ(speed, 3);
  EXPECT_EQ(chopper.Direction, 1);
  EXPECT_EQ(chopper.Armor, 20);
  EXPECT_EQ(chopper.MaxArmor, 20);
  EXPECT_EQ(chopper.Fuel, 3000);
  EXPECT_EQ(chopper.MaxFuel, 3000);
  EXPECT_EQ(chopper.Rockets, 5);
  EXPECT_EQ(chopper.MaxRockets, 5);
  EXPECT_EQ(chopper.Bombs, 4);
  EXPECT_EQ(chopper.MaxBombs, 4);
  EXPECT_EQ(chopper.Width, 40);
  EXPECT_EQ(chopper.Height, 22);
}

TEST(ModelFile, CrAloneEndsALineAndFreeTextLinesMayHoldAnything) {
  const TModelValues m =
      ParseModel(Lines({"", "0", "7", "100", "0", "15", "x\x01 y\n", "63", "1", "0"}, "\r"), "m.mdl");
  EXPECT_EQ(m.Armor, 7);
  EXPECT_EQ(m.Bombs, 15);
  EXPECT_EQ(m.Width, 63);
  EXPECT_EQ(m.Speed, 0);
}

TEST(ModelFile, LineFeedOnlyFileFailsAtTheFirstNumberLine) {
  const std::string text = ModelText(1, 20, 3000, 5, 4, 40, 22, 3);
  // Taking out the carriage returns leaves line feeds alone, and those do not separate lines.
  std::string lfOnly;
  for (char c : text)
    if (c != '\r') lfOnly += c;
  // Everything is line 1, so line 2 is empty.
  EXPECT_EQ(ErrorOf([&] { ParseModel(lfOnly, "/x/Model.mdl"); }), BadLine("", 2, "/x/Model.mdl"));
}

TEST(ModelFile, LeadingSpacesAreSkippedButATrailingSpaceFails) {
  EXPECT_EQ(ParseModel(Lines({"t", "1", "  12", "100", "1", "1", "t", "10", "10", "2"}), "m").Armor, 12);
  // Spaces are skipped only before the number; the one after the 12 makes the line invalid, and
  // the message quotes it unchanged.
  EXPECT_EQ(ErrorOf([] { ParseModel(Lines({"t", "1", "12 ", "100", "1", "1", "t", "10", "10", "2"}), "/x/Model.mdl"); }),
            BadLine("12 ", 3, "/x/Model.mdl"));
}

TEST(ModelFile, NineLinesFailAtLineTenAndAnEleventhIsIgnored) {
  const std::string nine = Lines({"t", "1", "12", "100", "1", "1", "t", "10", "10"});
  EXPECT_EQ(ErrorOf([&] { ParseModel(nine, "m.mdl"); }), BadLine("", 10, "m.mdl"));
  // The eleventh line is not even a number, which would fail if it were converted.
  EXPECT_EQ(ParseModel(nine + "4\r\nnot a number\r\n", "m.mdl").Speed, 4);
  EXPECT_EQ(ParseModel(nine + "4", "m.mdl").Speed, 4);  // the last line needs no line end
}

TEST(ModelFile, ByteTwentySixEndsTheFile) {
  const std::string nine = Lines({"t", "1", "12", "100", "1", "1", "t", "10", "10"});
  EXPECT_EQ(ErrorOf([&] { ParseModel(nine + "\x1a" + "4\r\n", "m.mdl"); }), BadLine("", 10, "m.mdl"));
  // What stands before the byte on the same line still counts, so the 4 is read as the speed.
  EXPECT_EQ(ParseModel(nine + "4\x1a garbage", "m.mdl").Speed, 4);
}

TEST(ModelFile, ValuesKeepTheLowBitsOfTheirField) {
  const TModelValues m =
      ParseModel(Lines({"t", "257", "300", "65537", "271", "-241", "t", "x3F", "x7FFFFFFF", "258"}), "m.mdl");
  // Direction, armor, rockets, bombs and speed keep 8 bits and fuel 16: 257 - 256 = 1, 300 - 256 =
  // 44, 65537 - 65536 = 1. No error is raised for the bits lost.
  EXPECT_EQ(m.Direction, 1);
  EXPECT_EQ(m.Armor, 44);
  EXPECT_EQ(m.Fuel, 1);
  EXPECT_EQ(m.Rockets, 15);  // 271 = 256 + 15: what is stored is checked
  EXPECT_EQ(m.Bombs, 15);    // -241 keeps 0x0F
  EXPECT_EQ(m.Width, 63);
  // Width and height are kept at 32 bits, so the largest positive value comes through whole.
  EXPECT_EQ(m.Height, 2147483647);
  EXPECT_EQ(m.Speed, 2);
}

TEST(ModelFile, NumberConversionFollowsTheRunTimeRules) {
  struct Case {
    const char* text;
    // Empty means the text is refused; a 0 could not say that, as "-0" and the like convert to it.
    std::optional<std::int32_t> value;
  } cases[] = {
      {"12", 12},           {"  12", 12},          {"+12", 12},          {"-12", -12},
      {"007", 7},           {"-0", 0},           {"$1F", 31},           {"x1f", 31},          {"X10", 16},
      {"0x10", 16},         {"0XfF", 255},         {" $10", 16},         {"-2147483648", INT32_MIN},
      {"2147483647", 2147483647}, {"$7FFFFFFF", 2147483647},
      {"", std::nullopt},   {"   ", std::nullopt}, {"12 ", std::nullopt}, {"\t12", std::nullopt},
      {"1 2", std::nullopt}, {"+", std::nullopt},  {"-", std::nullopt},  {"$", std::nullopt},
      {"0x", std::nullopt}, {"-$10", std::nullopt}, {"+0x10", std::nullopt}, {"12a", std::nullopt},
      {"$1G", std::nullopt}, {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt}, {"1.0", std::nullopt}, {"- 1", std::nullopt}, {"0 x1", std::nullopt},
  };
  // A sign goes only with decimal digits, so "-$10" fails where "-12" converts. Leading spaces are
  // skipped but a tab is not. Hex stops at 7FFFFFFF: $80000000 is refused and does not wrap to a
  // negative number.
  for (const Case& c : cases) EXPECT_EQ(ConvertModelNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ModelFile, ValuesTheGameCannotUseAreRefused) {
  struct Case {
    int fuel, rockets, bombs, width, height;
    // The value named is the one stored after narrowing, not the one written: fuel 65536 keeps its
    // low 16 bits, which are 0, and is refused as "fuel 0".
    const char* named;
  } cases[] = {
      {0, 1, 1, 10, 10, "line 4: fuel 0"},          {65536, 1, 1, 10, 10, "line 4: fuel 0"},
      {100, 16, 1, 10, 10, "line 5: rockets 16"},   {100, 1, 16, 10, 10, "line 6: bombs 16"},
      {100, 1, 1, 64, 10, "line 8: frame width 64"}, {100, 1, 1, 0, 10, "line 8: frame width 0"},
      {100, 1, 1, -5, 10, "line 8: frame width -5"}, {100, 1, 1, 10, 0, "line 9: frame height 0"},
      {100, 1, 1, 10, -1, "line 9: frame height -1"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.Write("Model.mdl", ModelText(0, 5, c.fuel, c.rockets, c.bombs, c.width, c.height, 2));
    const std::string error = ErrorOf([&] { ReadModelFile(path); });
    // The path, the line and the value must stand together in this order; what the message says
    // around them is left open.
    EXPECT_NE(error.find("Model file \"" + path + "\" " + c.named), std::string::npos) << error;
  }
  // The edges of the legal ranges load.
  const TModelValues m = ParseModel(ModelText(0, 0, 1, 15, 0, 63, 1, 0), "m.mdl");
  // Armor, bombs and speed of 0 pass in this model, while fuel, width and height are at 1, the
  // least they may be.
  EXPECT_EQ(m.Rockets, 15);
  EXPECT_EQ(m.Width, 63);
}

TEST(ModelFile, MissingFileNamesTheFile) {
  TempDir dir;
  const std::string path = dir / "Models/PRight/LALW_1/Model.mdl";
  const std::string error = ErrorOf([&] { ReadModelFile(path); });
  // Only the start of the message is fixed, so a reason may follow the path.
  EXPECT_EQ(error.rfind("Cannot open model file \"" + path + "\"", 0), 0u) << error;
}

}  // namespace
}  // namespace hk
