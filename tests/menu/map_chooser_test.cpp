// The map chooser without a window: its listing, keys, typing, pointer and
// clicks, and the panel it draws.
#include <gtest/gtest.h>

#include "runtime/input/key_codes.h"
#include "fixture_game.h"
#include "menu/map_chooser.h"
#include "menu/modern_menu.h"

namespace hk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// One zero byte is enough where a test needs just the name of a file; such a file is no readable
// map.
void Touch(const fs::path& file) { test::WriteBytes(file, {0}); }

// Maps/ with two maps in mixed case, a file of another kind, a hidden map
// and two folders; Maps/Sub/ with one map.
struct MapsFolder {
  // No folder is made by hand here: Maps, Sub and zeta come into being with the files written into
  // them.
  MapsFolder() {
    for (const char* f : {"b.hmf", "A.HMF", "notes.txt", ".hidden.hmf", "Sub/deep.hmf", "zeta/readme"})
      Touch(maps / f);
  }
  // Must stay declared before maps, whose initializer reads dir.path(); members are initialized in
  // the order of their declaration.
  TempDir dir;
  fs::path maps = dir.path() / "Maps";
  std::string Path(const std::string& name) const { return (maps / name).string(); }
};

std::vector<std::string> Names(const MapChooser& c) {
  std::vector<std::string> out;
  for (const ChooserEntry& e : c.Entries()) out.push_back(e.name);
  return out;
}

// Moves the pointer to within a pixel of `at` (it moves twice the motion).
void MoveTo(MapChooser& c, TPoint at) {
  const TPoint p = c.Pointer();
  // Integer division drops the odd pixel. For a distance of 5 the motion is 2 and the pointer
  // moves 4, one pixel short of the target.
  c.OnMouseMotion((at.x - p.x) / 2, (at.y - p.y) / 2);
}

// Press and release happen at the same spot, as the chooser acts on a click only when both fall on
// the same entry.
void Click(MapChooser& c, TPoint at) {
  MoveTo(c, at);
  c.OnMouseButton(1, true);
  c.OnMouseButton(1, false);
}

// Four pixels in from the corner leave room for the pixel by which MoveTo may miss.
TPoint Inside(const TRect& r) { return {r.Left + 4, r.Top + 4}; }

TEST(MapChooser, ListsFoldersThenMapsSortedWithoutCase) {
  MapsFolder f;
  MapChooser c(f.maps.string() + "/");
  EXPECT_EQ(c.Folder(), f.maps.string());
  // The extension is matched without case, so A.HMF is listed, while notes.txt and the hidden map
  // are left out. The indexes used by the tests below follow from this order: 0 is the way up, 1
  // is Sub, 3 is A.HMF and 4 is b.hmf.
  EXPECT_EQ(Names(c), (std::vector<std::string>{"..", "Sub", "zeta", "A.HMF", "b.hmf"}));
  EXPECT_TRUE(c.Entries()[1].folder);
  EXPECT_FALSE(c.Entries()[3].folder);
  EXPECT_EQ(c.Selected(), 3) << "the first map is highlighted";
  EXPECT_EQ(MapChooser(f.maps.string(), "B.hmf").Selected(), 4) << "the current map, found without case";
  EXPECT_FALSE(c.Finished());
}

TEST(MapChooser, MissingFolderListsOnlyTheWayUp) {
  TempDir dir;
  MapChooser c((dir.path() / "Maps").string());
  EXPECT_EQ(Names(c), (std::vector<std::string>{".."}));
  // The way up is the single entry and so has the highlight; Enter opens the parent even though
  // the folder shown does not exist.
  c.OnKeyDown(VK_RETURN, {});
  EXPECT_EQ(c.Folder(), dir.str());
  EXPECT_FALSE(c.Finished());
}

TEST(MapChooser, ArrowsMoveTheHighlightWithinTheList) {
  MapsFolder f;
  MapChooser c(f.maps.string());
  // The highlight starts on 3, the first map. It stops at 0 and 4 and does not wrap, and a page
  // key that would go past an end lands on that end.
  const std::pair<std::uint16_t, int> steps[] = {
      {VK_DOWN, 4}, {VK_DOWN, 4}, {VK_UP, 3}, {VK_HOME, 0}, {VK_UP, 0}, {VK_END, 4}, {VK_PRIOR, 0}, {VK_NEXT, 4},
  };
  for (const auto& [key, selected] : steps) {
    c.OnKeyDown(key, {});
    EXPECT_EQ(c.Selected(), selected) << "key " << key;
  }
}

TEST(MapChooser, EnterConfirmsAMapAndOpensFolders) {
  MapsFolder f;
  MapChooser c(f.maps.string());
  c.OnKeyDown(VK_HOME, {});
  c.OnKeyDown(VK_DOWN, {});  // Sub
  c.OnKeyDown(VK_RETURN, {});
  EXPECT_EQ(c.Folder(), f.Path("Sub"));
  EXPECT_EQ(Names(c), (std::vector<std::string>{"..", "deep.hmf"}));
  // Opening Sub puts the highlight on its first map, so Home is needed to reach the way up.
  c.OnKeyDown(VK_HOME, {});
  c.OnKeyDown(VK_RETURN, {});  // back up
  EXPECT_EQ(c.Folder(), f.maps.string());
  EXPECT_EQ(c.Entries()[static_cast<std::size_t>(c.Selected())].name, "Sub") << "on the folder we came from";
  c.OnKeyDown(VK_END, {});
  c.OnKeyDown(VK_RETURN, {});
  ASSERT_TRUE(c.Finished());
  EXPECT_EQ(c.Answer(), f.Path("b.hmf"));
}

TEST(MapChooser, EscapeCancels) {
  MapsFolder f;
  MapChooser c(f.maps.string());
  c.OnKeyDown(VK_ESCAPE, {});
  EXPECT_TRUE(c.Finished());
  EXPECT_FALSE(c.Answer());
  // A.HMF is still highlighted, so without the check for a finished dialog this Enter would turn
  // the cancel into an answer.
  c.OnKeyDown(VK_RETURN, {});
  EXPECT_FALSE(c.Answer()) << "nothing acts after the end";
}

TEST(MapChooser, TypedNameIsConfirmedRelativeToTheFolderShown) {
  MapsFolder f;
  MapChooser c(f.maps.string());
  c.OnTextInput("level.dat");
  // Three bytes but two characters, so the two Backspaces below must bring the name back to
  // "level.dat" and not leave half a letter.
  c.OnTextInput("xй");
  c.OnKeyDown(VK_BACK, {});  // one character, two bytes
  c.OnKeyDown(VK_BACK, {});
  c.OnTextInput("\t\x7f");  // control characters are not names
  EXPECT_EQ(c.TypedName(), "level.dat");
  c.OnKeyDown(VK_RETURN, {});
  ASSERT_TRUE(c.Finished());
  // The name already has an extension, so none is added. No refusal was set with RefuseWith, which
  // is why a name without a file is still answered.
  EXPECT_EQ(c.Answer(), f.Path("level.dat")) << "returned though no such file exists";
}

// A name typed without an extension means that map's file: "Cave" is
// Cave.hmf (once, "Maps/.hmf" was tried on the next start instead).
struct TypedMap {
  const char* typed;
  const char* answer;
  const char* mapName;  // what the map button makes of the answer
};
class TypedMapTest : public ::testing::TestWithParam<TypedMap> {};

TEST_P(TypedMapTest, ANameWithoutExtensionFindsItsMapFile) {
  MapsFolder f;
  MapChooser c(f.maps.string());
  c.OnTextInput(GetParam().typed);
  c.OnKeyDown(VK_RETURN, {});
  ASSERT_TRUE(c.Finished());
  EXPECT_EQ(c.Answer(), f.Path(GetParam().answer));
  // Follows the answer the way the map button does. For "a" the answer is "a.hmf", the name stored
  // on disk is "A.HMF", and the cut leaves "A".
  EXPECT_EQ(MapNameFromFileName(StoredFileName(*c.Answer())), GetParam().mapName);
}

// The extension is added only where the typed name has none: "Sub/deep" gains it, "notes.txt" does
// not, although that is no map file.
INSTANTIATE_TEST_SUITE_P(Names, TypedMapTest,
                         ::testing::Values(TypedMap{"b", "b.hmf", "b"}, TypedMap{"a", "a.hmf", "A"},
                                           TypedMap{"b.hmf", "b.hmf", "b"}, TypedMap{"Sub/deep", "Sub/deep.hmf", "deep"},
                                           TypedMap{"notes.txt", "notes.txt", "notes"}));

// The modern chooser stays open on a name that names no file, saying so in
// its hint line, until the name changes; a name that is there is answered.
struct Refused {
  const char* typed;
  const char* note;  // empty: answered
};
class RefusedNameTest : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedNameTest, ANameThatIsNotThereIsRefusedInTheChooser) {
  MapsFolder f;
  MapChooser c(f.maps.string());
  // Installs the check that Enter consults before it answers. It has to be in place before the key
  // is pressed.
  c.RefuseWith(NoSuchMapRefusal);
  c.OnTextInput(GetParam().typed);
  c.OnKeyDown(VK_RETURN, {});
  // These names have a file, so the dialog ends with no note and the checks on the refusal below
  // do not apply.
  if (*GetParam().note == '\0') {
    EXPECT_TRUE(c.Finished());
    EXPECT_TRUE(c.Note().empty());
    return;
  }
  EXPECT_FALSE(c.Finished());
  EXPECT_EQ(c.Note(), GetParam().note);
  EXPECT_EQ(c.TypedName(), GetParam().typed) << "the name stays to be mended";
  TPixelCanvas page(640, 480);
  c.Draw(page, 0);
  bool noteInk = false;  // the note's colour in the hint line
  // One pixel of the note's colour anywhere in the hint line is enough, so the test does not
  // depend on the shapes of the letters.
  for (int y = 384; y < 400; ++y)
    for (int x = 92; x < 330; ++x) noteInk |= page.At(x, y) == PixelFromRgb(255, 140, 100);
  EXPECT_TRUE(noteInk) << "the note is shown";
  c.OnKeyDown(VK_BACK, {});
  EXPECT_TRUE(c.Note().empty()) << "mending the name takes the note down";
  // A refusal must not trap the player: Escape still ends the dialog, without an answer.
  c.OnKeyDown(VK_ESCAPE, {});
  EXPECT_TRUE(c.Finished());
  EXPECT_FALSE(c.Answer());
}

// The note shows the name that was looked for, without its folder: "nosuch" appears as
// "nosuch.hmf" and "Sub/none.hmf" as "none.hmf". "b" passes because b.hmf exists, and "NOTES.TXT"
// because the search ignores case.
INSTANTIATE_TEST_SUITE_P(Names, RefusedNameTest,
                         ::testing::Values(Refused{"nosuch", "Нет такой карты: nosuch.hmf"},
                                           Refused{"Sub/none.hmf", "Нет такой карты: none.hmf"},
                                           Refused{"b", ""}, Refused{"NOTES.TXT", ""}));

TEST(MapChooser, TypedFolderNameOpensIt) {
  MapsFolder f;
  MapChooser c(f.maps.string());
  // A typed name that matches a folder opens it; it is not completed to Sub.hmf. The text is
  // cleared on the way, so the next name starts from nothing.
  c.OnTextInput("Sub");
  c.OnKeyDown(VK_RETURN, {});
  EXPECT_FALSE(c.Finished());
  EXPECT_EQ(c.Folder(), f.Path("Sub"));
  EXPECT_EQ(c.TypedName(), "");
  // Resolved against the folder now shown: from Maps/Sub one level up and into zeta gives
  // Maps/zeta.
  c.OnTextInput("..\\zeta");  // the game's own separator works too
  c.OnKeyDown(VK_RETURN, {});
  EXPECT_EQ(c.Folder(), f.Path("zeta"));
}

TEST(MapChooser, ArrowsDropATypedName) {
  MapsFolder f;
  MapChooser c(f.maps.string());
  c.OnTextInput("x");
  // Down does two things here: it drops the "x" and moves the highlight from A.HMF to b.hmf, which
  // Enter then confirms.
  c.OnKeyDown(VK_DOWN, {});
  EXPECT_EQ(c.TypedName(), "");
  c.OnKeyDown(VK_RETURN, {});
  EXPECT_EQ(c.Answer(), f.Path("b.hmf"));
}

TEST(MapChooser, PointerMovesTwiceTheMotionAndStaysOnScreen) {
  MapsFolder f;
  MapChooser c(f.maps.string());
  const TPoint start = c.Pointer();
  c.OnMouseMotion(3, -2);
  EXPECT_EQ(c.Pointer(), (TPoint{start.x + 6, start.y - 4}));
  c.OnMouseMotion(-10000, 10000);
  // The doubled motion is 20000 pixels, and each axis is held on its own within 0 to 639 and 0 to
  // 479.
  EXPECT_EQ(c.Pointer(), (TPoint{0, 479}));
  c.OnMouseMotion(10000, -10000);
  EXPECT_EQ(c.Pointer(), (TPoint{639, 0}));
}

TEST(MapChooser, ClickOnAMapConfirmsIt) {
  MapsFolder f;
  MapChooser c(f.maps.string());
  Click(c, Inside(c.RowRect(3)));
  ASSERT_TRUE(c.Finished());
  EXPECT_EQ(c.Answer(), f.Path("A.HMF"));
}

TEST(MapChooser, ClickOnAFolderOpensIt) {
  MapsFolder f;
  MapChooser c(f.maps.string());
  Click(c, Inside(c.RowRect(1)));
  EXPECT_FALSE(c.Finished());
  EXPECT_EQ(c.Folder(), f.Path("Sub"));
}

TEST(MapChooser, ClickNeedsPressAndReleaseOnTheSameEntry) {
  MapsFolder f;
  MapChooser d(f.maps.string());
  MoveTo(d, Inside(d.RowRect(4)));
  d.OnMouseButton(1, false);  // the release of the click that opened us
  EXPECT_FALSE(d.Finished());
  MoveTo(d, Inside(d.RowRect(3)));
  // The press alone moves the highlight to the entry; confirming waits for the release.
  d.OnMouseButton(1, true);
  EXPECT_EQ(d.Selected(), 3);
  MoveTo(d, Inside(d.RowRect(4)));
  d.OnMouseButton(1, false);
  EXPECT_FALSE(d.Finished()) << "released on another entry";
  // The pointer still rests on entry 4, so a left click here would have confirmed b.hmf.
  d.OnMouseButton(3, true);
  d.OnMouseButton(3, false);
  EXPECT_FALSE(d.Finished()) << "only the left button clicks";
}

TEST(MapChooser, ButtonsConfirmOrCancel) {
  MapsFolder f;
  MapChooser open(f.maps.string());
  // The button confirms the highlighted entry, which is the first map as long as no key has moved
  // it.
  Click(open, Inside(open.OpenButtonRect()));
  EXPECT_EQ(open.Answer(), f.Path("A.HMF"));
  MapChooser cancel(f.maps.string());
  Click(cancel, Inside(cancel.CancelButtonRect()));
  EXPECT_TRUE(cancel.Finished());
  EXPECT_FALSE(cancel.Answer());
}

TEST(MapChooser, LongListScrollsWithTheHighlight) {
  TempDir dir;
  // Counting from 100 gives each name three digits, so the order by name is also the order by
  // number. With the way up the list has 31 entries.
  for (int i = 0; i < 30; ++i) Touch(dir.path() / ("m" + std::to_string(100 + i) + ".hmf"));
  MapChooser c(dir.str());
  ASSERT_EQ(c.Entries().size(), 31u);
  c.OnKeyDown(VK_END, {});
  EXPECT_EQ(c.FirstVisible(), 31 - MapChooser::kVisibleRows);
  // RowRect takes the index in the whole list and not the row on the screen. An entry scrolled out
  // of view has an empty rectangle, so callers must check before they aim at it.
  EXPECT_TRUE(c.RowRect(0).IsEmpty());
  EXPECT_FALSE(c.RowRect(30).IsEmpty());
  c.OnKeyDown(VK_HOME, {});
  EXPECT_EQ(c.FirstVisible(), 0);
  const TRect track = c.ScrollTrackRect();
  // The list is at its top, so a spot near the bottom of the track lies below the scroll mark. The
  // list then moves by one full page, for which 31 entries leave enough room.
  Click(c, {track.Left + 2, track.Bottom - 4});
  EXPECT_EQ(c.FirstVisible(), MapChooser::kVisibleRows) << "a click low on the track pages down";
  EXPECT_FALSE(c.Finished());
}

TEST(MapChooser, AnswerWithEndsTheDialog) {
  MapsFolder f;
  MapChooser c(f.maps.string());
  // The path is returned as given: it is not joined to the folder shown, and a file by that name
  // is not required.
  c.AnswerWith("/elsewhere/x.hmf");
  EXPECT_TRUE(c.Finished());
  EXPECT_EQ(c.Answer(), "/elsewhere/x.hmf");
  MapChooser d(f.maps.string());
  d.AnswerWith(std::nullopt);
  EXPECT_TRUE(d.Finished());
  EXPECT_FALSE(d.Answer());
}

TEST(MapChooser, DrawsAPanelOverTheDimmedScreen) {
  MapsFolder f;
  Touch(f.maps / (std::string(200, 'w') + ".hmf"));  // far wider than the list
  MapChooser c(f.maps.string());
  const Pixel screen = PixelFromColor(RGB(200, 100, 60));
  // Halves the three colour channels of a 5-6-5 pixel at once. The mask clears the bit that each
  // channel shifts into its neighbour: a red of 25 becomes 12, and its lost low bit would
  // otherwise show up as the top bit of green.
  const Pixel dimmed = static_cast<Pixel>((screen >> 1) & 0x7BEF);
  TPixelCanvas page(kScreenWidth, kScreenHeight, screen);
  c.Draw(page, 0);
  EXPECT_EQ(page.At(2, 2), dimmed);
  EXPECT_EQ(page.At(637, 477), dimmed);
  // The long name row (the last entry) stays inside the panel.
  const int last = static_cast<int>(c.Entries().size()) - 1;
  const TRect longRow = c.RowRect(last);
  ASSERT_FALSE(longRow.IsEmpty());
  // Samples the row of the long name from column 600 to the screen's edge. Text that was not cut
  // off at the list would show here as pixels that are not the dimmed colour.
  for (int x = 600; x < kScreenWidth; ++x) ASSERT_EQ(page.At(x, longRow.Top + 8), dimmed) << x;
  // The highlighted row looks unlike the others, and the pointer is on top.
  const TRect sel = c.RowRect(c.Selected()), other = c.RowRect(0);
  // The samples lie at the right end of the rows, away from the short names, so they compare
  // backgrounds and not letters.
  EXPECT_NE(page.At(sel.Right - 2, sel.Top + 1), page.At(other.Right - 2, other.Top + 1));
  EXPECT_NE(page.At(c.Pointer().x, c.Pointer().y), page.At(c.Pointer().x - 1, c.Pointer().y));
}

}  // namespace
}  // namespace hk

namespace hk {
namespace {

// A game folder whose map has one 64 x 16 block (texture 1) at (320, 239),
// and a second map file that is cut short.
struct PreviewFolder {
  PreviewFolder() {
    test::GameFolderSpec spec;
    spec.map.blocks = {{1, 320, 239}};
    test::WriteGameFolder(dir.path(), spec);
    // Three bytes are too few for a map, so the file is listed by its name but reading it fails.
    test::WriteBytes(dir.path() / "Maps" / "Broken.hmf", {1, 0, 0});
  }
  test::TempDir dir;
  std::string maps() const { return (dir.path() / "Maps").string(); }
};

// Turns a position on the playing field into a pixel of the preview. The field shown is 640 wide
// and 440 high and begins at y = 39; on a canvas of 160 x 110, (352, 247) would fall on (88, 52).
// Multiplying before dividing keeps the integer division from losing the position.
Pixel PreviewAt(const TPixelCanvas& p, int fieldX, int fieldY) {
  return p.At(fieldX * p.Width() / 640, (fieldY - 39) * p.Height() / 440);
}

TEST(MapPreview, ShowsTheBackgroundTheBlocksAndTheStartsOfTheHighlightedMap) {
  PreviewFolder f;
  MapChooser c(f.maps(), "FuelFight.hmf");
  c.ShowPreviews(f.dir.str());
  const std::optional<TPixelCanvas>& p = c.Preview();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width(), MapChooser::kPreviewRect.Width());
  // The middle of the block: 320 + 32 and 239 + 8.
  EXPECT_EQ(PreviewAt(*p, 352, 247), PixelFromRgb(0x80, 0x60, 0x40)) << "the block";
  const Pixel sky = PreviewAt(*p, 200, 120);
  // The low five bits of the pixel are its blue channel, so this asks for more than about half of
  // full blue.
  EXPECT_GT(sky & 0x1F, 0x10) << "the blue background";
  EXPECT_NE(sky, PixelFromRgb(0x80, 0x60, 0x40));
  EXPECT_EQ(PreviewAt(*p, 101, 301), PixelFromRgb(60, 230, 60)) << "player 1's start";
  EXPECT_EQ(PreviewAt(*p, 501, 301), PixelFromRgb(240, 60, 50)) << "player 2's start";
}

TEST(MapPreview, NoneForAFolderOrAMapThatCannotBeRead) {
  PreviewFolder f;
  // The list is "..", Broken.hmf, FuelFight.hmf. The preview follows the highlight, so Home and
  // End below switch it off and on again.
  MapChooser c(f.maps(), "Broken.hmf");
  c.ShowPreviews(f.dir.str());
  EXPECT_FALSE(c.Preview()) << "a map cut short";
  c.OnKeyDown(VK_HOME, {});  // ".."
  EXPECT_FALSE(c.Preview());
  c.OnKeyDown(VK_END, {});  // FuelFight.hmf
  EXPECT_TRUE(c.Preview());
  TPixelCanvas page(640, 480);
  c.Draw(page, 0);
  // The same offset of 10 on the page and in the preview shows that the picture is copied pixel
  // for pixel, without scaling.
  EXPECT_EQ(page.At(MapChooser::kPreviewRect.Left + 10, MapChooser::kPreviewRect.Top + 10),
            c.Preview()->At(10, 10)) << "drawn beside the list";
}

TEST(MapPreview, OnlyWhenAskedFor) {
  PreviewFolder f;
  MapChooser c(f.maps(), "FuelFight.hmf");
  TPixelCanvas page(640, 480);
  // Drawing must not make a preview by itself; ShowPreviews has to be called first.
  c.Draw(page, 0);
  EXPECT_FALSE(c.Preview());
}

}  // namespace
}  // namespace hk
