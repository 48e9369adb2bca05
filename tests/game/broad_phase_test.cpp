// The speed-ups of a frame give the same game: the grid finds exactly the
// overlapping rectangles, the collision passes through it leave every sprite,
// flag and sound as the plain loops over all pairs do, whole matches trace
// byte for byte alike, and the fast pixel paths copy and fill exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game/broad_phase.h"
#include "game/collision_passes.h"
#include "game/collisions.h"
#include "game_fixture.h"
#include "script.h"
#include "simulation.h"

namespace hk {
namespace {

using test::Match;

int Uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool Chance(std::mt19937& rng, int percent) { return Uniform(rng, 0, 99) < percent; }

// Rectangles of every awkward kind: negative coordinates, empty and inverted
// sizes, far outside the screen, and a few covering all of it.
std::vector<TRect> RandomRects(std::mt19937& rng, int count) {
  std::vector<TRect> rects;
  for (int n = 0; n < count; ++n) {
    int x = Uniform(rng, -60, 700), y = Uniform(rng, -60, 540);
    int w = Uniform(rng, -3, 40), h = Uniform(rng, -3, 40);
    if (Chance(rng, 5)) x = Uniform(rng, -100000, 100000);
    if (Chance(rng, 3)) w = h = Uniform(rng, 600, 5000);
    if (Chance(rng, 5)) w = 0;
    rects.push_back(TRect::FromSize(x, y, w, h));
  }
  return rects;
}

std::vector<std::pair<int, int>> BruteForcePairs(const std::vector<TRect>& rects) {
  std::vector<std::pair<int, int>> pairs;
  TRect overlap;
  for (std::size_t i = 0; i < rects.size(); ++i)
    for (std::size_t j = i + 1; j < rects.size(); ++j)
      if (IntersectRect(overlap, rects[i], rects[j])) pairs.emplace_back(static_cast<int>(i), static_cast<int>(j));
  return pairs;
}

// Each stored rectangle asked about in turn: every overlapping pair once.
TEST(RectGrid, FindsExactlyTheIntersectingPairsOfAnyRectangles) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const std::vector<TRect> rects = RandomRects(rng, 400);
    const auto expected = BruteForcePairs(rects);
    ASSERT_GT(expected.size(), 100u) << "the rectangles should crowd";
    RectGrid grid;
    grid.Build(rects, 0);
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const int a = static_cast<int>(i);
      grid.ForEachOverlap(rects[i], [&](int b) {
        if (a < b) pairs.emplace_back(a, b);
      });
    }
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, expected);
  }
}

TEST(RectGrid, AQueryReportsEachOverlapOnceWithItsIndex) {
  std::mt19937 rng(7);
  const std::vector<TRect> stored = RandomRects(rng, 300);
  RectGrid grid;
  grid.Build(stored, 1000);
  for (const TRect& q : RandomRects(rng, 200)) {
    std::vector<int> found;
    grid.ForEachOverlap(q, [&](int index) { found.push_back(index); });
    std::sort(found.begin(), found.end());
    std::vector<int> expected;
    TRect overlap;
    for (std::size_t n = 0; n < stored.size(); ++n)
      if (IntersectRect(overlap, q, stored[n])) expected.push_back(1000 + static_cast<int>(n));
    ASSERT_EQ(found, expected) << q.Left << "," << q.Top << " " << q.Width() << "x" << q.Height();
  }
}

// Two choppers and four blocks, 12 x 8 each, 10 pixels apart: each
// overlaps the next.
std::vector<TSprite> SixInARow() {
  std::vector<TSprite> objects(6);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    objects[i].X = static_cast<int>(i) * 10;
    objects[i].Y = 50;
    objects[i].Width = 12;
    objects[i].Height = 8;
  }
  return objects;
}

TEST(BlockGrid, IsKeptWhileNoBlockMovesAndRebuiltWhenOneDoes) {
  std::vector<TSprite> objects = SixInARow();
  BlockGrid blocks(2);
  blocks.Sync(objects, 6, true);
  objects[0].X += 5;  // a chopper moving does not count
  objects[3].Hit = true;
  blocks.Sync(objects, 6, true);
  EXPECT_EQ(blocks.Rebuilds(), 1);
  EXPECT_EQ(blocks.LiveBlocks(), (std::vector<std::int32_t>{2, 4, 5}));
  objects[4].Height = 9;
  blocks.Sync(objects, 6, false);
  EXPECT_EQ(blocks.Rebuilds(), 2);
  blocks.Sync(objects, 5, false);
  EXPECT_EQ(blocks.Rebuilds(), 3) << "a shorter map";
  std::vector<int> found;
  blocks.Grid().ForEachOverlap(TRect{0, 0, kScreenWidth, kScreenHeight}, [&](int i) { found.push_back(i); });
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int>{2, 3, 4}));
}

// However large the rectangles, each is stored once: a map of big blocks
// costs memory by its blocks, not by the pixels they cover.
TEST(RectGrid, StoresEachNonEmptyRectangleOnce) {
  std::vector<TRect> rects;
  for (int n = 0; n < 1000; ++n) rects.push_back(TRect::FromSize((n * 37) % 700 - 30, (n * 53) % 520 - 20, 384, 96));
  rects.push_back(TRect::FromSize(0, 0, 0, 50));           // empty: touches nothing
  rects.push_back(TRect::FromSize(-5000, -5000, 9000, 9000));  // beyond every level
  RectGrid grid;
  grid.Build(rects, 0);
  EXPECT_EQ(grid.EntryCount(), rects.size() - 1);
}

// The blocks' grid comes with the match's load: the first frame, which once
// built it, finds it up to date and costs what the next ones do, also when
// that frame's move pushes blocks in from the edges.
TEST(BlockGrid, IsBuiltWhenTheMatchLoads) {
  Match match(test::Folder(100, 300, 500, 300,
                           {{1, 40, 200}, {2, 60, 210}, {7, 300, 400}, {1, 637, 100}, {2, 200, 478}}));
  const BlockGrid& blocks = match.form().Collisions.Blocks;
  const TRect pushed = blocks.RectOf(5);
  EXPECT_EQ(blocks.Rebuilds(), 1);
  EXPECT_EQ(blocks.Grid().EntryCount(), 5u);
  match.Pass();
  match.Pass();
  EXPECT_EQ(blocks.Rebuilds(), 1) << "the first frames found the grid built";
  EXPECT_EQ(blocks.RectOf(5), pushed);
  EXPECT_EQ(match.form().Objects[5].X + match.form().Objects[5].Width, kScreenWidth) << "the edge pushed it in";
}

// Each block's first overlap is looked for once and kept with the grid: the
// answer kept is the grid's own, and a rebuilt grid answers afresh.
TEST(BlockGrid, KeepsEachBlocksFirstOverlapWithTheGrid) {
  std::vector<TSprite> objects = SixInARow();
  BlockGrid blocks(2);
  const auto expectGridAnswers = [&] {
    for (int i = 2; i < 6; ++i) EXPECT_EQ(blocks.FirstOverlapOf(i), blocks.Grid().FirstOverlap(blocks.RectOf(i), i)) << i;
  };
  blocks.Sync(objects, 6, true);
  expectGridAnswers();
  const std::int32_t before = blocks.FirstOverlapOf(3);
  objects[3].X = 300;  // away from its neighbours
  blocks.Sync(objects, 6, true);
  EXPECT_EQ(blocks.Rebuilds(), 2);
  expectGridAnswers();
  EXPECT_NE(blocks.FirstOverlapOf(3), before);
}

TEST(RectGrid, FirstOverlapIsTheLowestOtherIndexSharingAPixel) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::vector<TRect> rects = RandomRects(rng, 300);
    // A crowd on one spot as well, where every pair overlaps.
    for (int n = 0; n < 100; ++n) rects.push_back(TRect::FromSize(300, 200, 16, 16));
    const std::vector<std::int32_t> first = FirstOverlaps(rects);
    ASSERT_EQ(first.size(), rects.size());
    TRect overlap;
    for (std::size_t n = 0; n < rects.size(); ++n) {
      std::int32_t expected = -1;
      for (std::size_t m = 0; m < rects.size() && expected < 0; ++m)
        if (m != n && IntersectRect(overlap, rects[n], rects[m])) expected = static_cast<std::int32_t>(m);
      ASSERT_EQ(first[n], expected) << n;
    }
  }
}

// The game frame's notes stand for the next check of the blocks, once; notes
// left unfinished (a frame that ended early) stand for nothing.
TEST(BlockGrid, NotesTakenOnTheWayStandForTheNextCheckOnce) {
  std::vector<TSprite> objects = SixInARow();
  BlockGrid blocks(2);
  const auto note = [&](bool finish) {
    blocks.BeginNotes(6);
    for (int i = 2; i < 6; ++i) blocks.Note(i, objects[static_cast<std::size_t>(i)]);
    if (finish) blocks.EndNotes();
  };
  note(true);
  EXPECT_EQ(blocks.Rebuilds(), 1);
  objects[3].X += 1;
  objects[5].Hit = true;
  note(true);
  EXPECT_EQ(blocks.Rebuilds(), 2) << "a moved block is noted";
  EXPECT_EQ(blocks.LiveBlocks(), (std::vector<std::int32_t>{2, 3, 4}));
  objects[4].X += 1;
  blocks.Sync(objects, 6, true);
  EXPECT_EQ(blocks.Rebuilds(), 2) << "the notes stood for this check";
  blocks.Sync(objects, 6, true);
  EXPECT_EQ(blocks.Rebuilds(), 3) << "but only once";
  objects[2].X += 1;
  note(false);
  blocks.Sync(objects, 6, true);
  EXPECT_EQ(blocks.Rebuilds(), 4) << "unfinished notes are checked again";
  EXPECT_EQ(blocks.RectOf(2).Left, 21);
}

// --- the passes on random states, plain loops against the grid ---

void RandomSprite(std::mt19937& rng, TSprite& s, const char* name, int w, int h) {
  s.Name = name;
  s.X = Uniform(rng, -30, 660);
  s.Y = Uniform(rng, -20, 500);
  s.Width = w;
  s.Height = h;
  s.Hit = Chance(rng, 25);
  s.Armor = static_cast<std::uint8_t>(Uniform(rng, 0, 3));
  s.Row = static_cast<std::uint16_t>(Chance(rng, 20) ? 4 * h : Uniform(rng, 0, 3) * h);
  s.Frame = static_cast<std::uint8_t>(Uniform(rng, 0, 7));
  s.Fuel = static_cast<std::uint16_t>(Uniform(rng, 0, 500));
}

// A crowded scene: blocks of the game's kinds (with chopperNames, a few of
// them named like a chopper), some empty, many overlapping; parked and
// flying projectiles.
void RandomScene(std::mt19937& rng, TfrmDD& f, int blocks, bool chopperNames) {
  f.ObjectCount = static_cast<std::uint16_t>(blocks + 2);
  f.Objects.assign(static_cast<std::size_t>(blocks + 2), TSprite{});
  RandomSprite(rng, f.Objects[0], "Chopter1", 24, 12);
  RandomSprite(rng, f.Objects[1], "Chopter2", 24, 12);
  const char* names[] = {"1", "2", "7", "8", "1", "3", "Chopter1", "Chopter2"};
  for (int i = 2; i < blocks + 2; ++i) {
    const char* name = names[Uniform(rng, 0, chopperNames && Chance(rng, 10) ? 7 : 5)];
    RandomSprite(rng, f.Objects[static_cast<std::size_t>(i)], name, Chance(rng, 4) ? 0 : Uniform(rng, 1, 40),
                 Uniform(rng, 1, 32));
  }
  struct PoolKind {
    Pool GameState::*pool;
    const char* name;
    int w, h, parkedX;
  };
  const PoolKind pools[] = {
      {&GameState::BulletPool1, "Bullet1", 6, 3, -1},   {&GameState::BulletPool2, "Bullet2", 6, 3, -1},
      {&GameState::RocketPool1, "Rocket1", 22, 8, -50}, {&GameState::RocketPool2, "Rocket2", 22, 8, -50},
      {&GameState::BombPool1, "Bomb1", 7, 7, -50},      {&GameState::BombPool2, "Bomb2", 7, 7, -50}};
  for (const PoolKind& kind : pools)
    for (TSprite& p : f.*(kind.pool)) {
      RandomSprite(rng, p, kind.name, kind.w, kind.h);
      if (Chance(rng, 30)) p.X = kind.parkedX;
    }
  f.Landed = {Chance(rng, 50), Chance(rng, 50)};
  f.OnFuelPad = {Chance(rng, 50), Chance(rng, 50)};
}

// Moves a few sprites between rounds, the same way on both sides.
void Shuffle(std::mt19937& rng, TfrmDD& f) {
  for (int n = 0; n < 6; ++n) {
    TSprite& s = f.Objects[static_cast<std::size_t>(Uniform(rng, 0, f.ObjectCount - 1))];
    s.X += Uniform(rng, -12, 12);
    s.Y += Uniform(rng, -12, 12);
  }
  for (TSprite& p : f.RocketPool1) p.X += 16;
  for (TSprite& p : f.BombPool2) p.Y += 8;
}

std::string Describe(const TfrmDD& f) {
  std::ostringstream out;
  auto sprite = [&out](const TSprite& s) {
    out << s.Name.str() << ' ' << s.X << ' ' << s.Y << ' ' << s.Hit << ' ' << s.HitX << ' ' << s.HitY << ' '
        << int{s.Armor} << ' ' << s.Row << ' ' << int{s.Frame} << ' ' << s.Fuel << '\n';
  };
  for (const TSprite& s : f.Objects) sprite(s);
  for (const Pool* pool : {&f.BulletPool1, &f.BulletPool2, &f.RocketPool1, &f.RocketPool2, &f.BombPool1, &f.BombPool2})
    for (const TSprite& s : *pool) sprite(s);
  out << f.Landed[1] << f.Landed[2] << f.OnFuelPad[1] << f.OnFuelPad[2];
  return out.str();
}

int HitCount(const TfrmDD& f) {
  int hits = 0;
  for (const TSprite& s : f.Objects) hits += s.Hit;
  for (const Pool* pool : {&f.BulletPool1, &f.BulletPool2, &f.RocketPool1, &f.RocketPool2, &f.BombPool1, &f.BombPool2})
    for (const TSprite& s : *pool) hits += s.Hit;
  return hits;
}

// Blocks as a map gives them (no chopper among them), and with a few named
// like choppers, whose pairs all count.
TEST(CollisionPasses, TheGridLeavesEverySpriteFlagAndSoundAsThePlainLoops) {
  for (const bool chopperNames : {false, true}) {
    SCOPED_TRACE(chopperNames);
    Match plain, broad;
    plain.form().Collisions.Plain = true;
    int newHits = 0, sounds = 0;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
      SCOPED_TRACE(seed);
      std::mt19937 scene(seed), scene2(seed);
      const int blocks = 40 + static_cast<int>(seed) * 15;
      RandomScene(scene, plain.form(), blocks, chopperNames);
      RandomScene(scene2, broad.form(), blocks, chopperNames);
      ASSERT_EQ(Describe(plain.form()), Describe(broad.form()));
      for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const int hitsBefore = HitCount(plain.form());
        for (Match* m : {&plain, &broad}) {
          WorldCollisionPass(m->form());
          ProjectileCollisionPass(m->form());
        }
        ASSERT_EQ(Describe(plain.form()), Describe(broad.form()));
        const std::vector<std::string> heard = plain.TakeSounds();
        ASSERT_EQ(heard, broad.TakeSounds());
        newHits += HitCount(plain.form()) - hitsBefore;
        sounds += static_cast<int>(heard.size());
        Shuffle(scene, plain.form());
        Shuffle(scene2, broad.form());
      }
    }
    // The scenes were crowded enough for the rules to act.
    EXPECT_GT(newHits, 100);
    EXPECT_GT(sounds, 0);
  }
}

// Pairs of two hit blocks are left out, but not when one of them carries a
// chopper's name: its landing test still writes the flags.
TEST(CollisionPasses, HitBlocksBearingAChopperNameStillLand) {
  Match plain, broad;
  plain.form().Collisions.Plain = true;
  for (Match* m : {&plain, &broad}) {
    TfrmDD& f = m->form();
    f.Objects.resize(4);
    f.ObjectCount = 4;
    f.Objects[2] = TSprite{};
    f.Objects[2].Name = "Chopter2";
    f.Objects[2].X = 300;
    f.Objects[2].Y = 200;
    f.Objects[2].Width = 24;
    f.Objects[2].Height = 12;
    f.Objects[3] = f.Objects[2];
    f.Objects[3].Name = "1";
    f.Objects[3].Y = 211;  // its top row under the other's bottom row
    f.Objects[2].Hit = f.Objects[3].Hit = true;
    f.Landed = {false, false};
    WorldCollisionPass(f);
  }
  EXPECT_TRUE(plain.form().Landed[2]);
  EXPECT_EQ(Describe(plain.form()), Describe(broad.form()));
}

// --- whole matches through the runner ---

// A map of blocks of every kind, bunched so that many overlap, some outside
// the play area (moved in on the first frame), some on its edges, with each
// chopper starting just above a block.
test::GameFolderSpec RandomFolder(std::mt19937& rng) {
  test::GameFolderSpec folder;
  folder.textures = {{1, {64, 16}}, {2, {32, 32}}, {3, {8, 8}}, {4, {16, 4}}, {7, {256, 19}}, {8, {384, 17}}};
  folder.left.rockets = folder.right.rockets = 14;
  folder.left.bombs = folder.right.bombs = 14;
  folder.left.fuel = folder.right.fuel = 160;
  const int textures[] = {1, 2, 3, 4, 7, 8};
  const int count = Uniform(rng, 40, 120);
  for (int n = 0; n < count; ++n) {
    const int texture = textures[Uniform(rng, 0, 5)];
    const bool bunched = Chance(rng, 60);
    const int x = bunched ? Uniform(rng, 200, 420) : Uniform(rng, -20, 650);
    const int y = bunched ? Uniform(rng, 250, 400) : Uniform(rng, 20, 490);
    folder.map.blocks.push_back({texture, x, y});
  }
  // Right on the edges; the one in the top-left corner is touched by every
  // parked gun shot, which waits at (-1, 40).
  for (const test::MapBlock& edge : {test::MapBlock{4, 0, 40}, test::MapBlock{2, 608, 300}, test::MapBlock{3, 0, 200},
                                     test::MapBlock{1, 0, 464}, test::MapBlock{7, 300, 40}})
    folder.map.blocks.push_back(edge);
  for (int p = 0; p < 2; ++p) {
    const test::MapBlock& b = folder.map.blocks[static_cast<std::size_t>(Uniform(rng, 0, count - 1))];
    const int x = std::clamp(b.x + Uniform(rng, -10, 10), 0, 616);
    const int y = std::clamp(b.y - Uniform(rng, 11, 30), 40, 468);
    (p == 0 ? folder.map.x1 : folder.map.x2) = x;
    (p == 0 ? folder.map.y1 : folder.map.y2) = y;
  }
  return folder;
}

// Both players holding and letting go of their flight and fire keys at
// random; now and then the match is started afresh.
std::string RandomScript(std::mt19937& rng, int passes) {
  const char* keys[] = {"W",  "A",    "S",    "D",     "Y",       "U",       "I",
                        "UP", "DOWN", "LEFT", "RIGHT", "NUMPAD7", "NUMPAD8", "NUMPAD9"};
  std::string script = "0 start-match\n";
  for (int pass = 1; pass < passes; ++pass) {
    for (int n = Uniform(rng, 0, 3); n > 0; --n)
      script += std::to_string(pass) + (Chance(rng, 50) ? " down " : " up ") + keys[Uniform(rng, 0, 13)] + "\n";
    if (Chance(rng, 1)) script += std::to_string(pass) + " start-match\n";
  }
  return script;
}

// What happened in a run besides its trace: how often the rules met.
struct Events {
  int matchFrames = 0, blockHits = 0, projectileHits = 0, landings = 0;
};

std::vector<std::string> Trace(const std::string& dir, const std::string& script, int passes, bool plain,
                               Events& events) {
  sim::Options options;
  options.script = sim::ParseScript(script);
  options.passes = passes;
  options.gameDir = dir;
  sim::Simulation s(options);
  TfrmDD& f = s.Form();
  f.Collisions.Plain = plain;
  std::vector<std::string> lines{s.Start()};
  for (int p = 0; p < passes && !s.Closed(); ++p) {
    lines.push_back(s.Pass(p));
    events.matchFrames += f.InGame;
    for (std::size_t i = 2; i < f.Objects.size(); ++i) events.blockHits += f.Objects[i].Hit;
    for (const Pool* pool :
         {&f.BulletPool1, &f.BulletPool2, &f.RocketPool1, &f.RocketPool2, &f.BombPool1, &f.BombPool2})
      for (const TSprite& p : *pool) events.projectileHits += p.Row == 7 || p.Row == 8;
    events.landings += f.Landed[1] + f.Landed[2];
  }
  return lines;
}

TEST(CollisionPasses, RandomMatchesTraceByteForByteAsWithThePlainLoops) {
  constexpr int kPasses = 300;
  Events events;
  for (std::uint32_t seed = 11; seed <= 14; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    test::TempDir dir;
    test::WriteGameFolder(dir.path(), RandomFolder(rng));
    const std::string script = RandomScript(rng, kPasses);
    Events unused;
    const std::vector<std::string> plain = Trace(dir.str(), script, kPasses, true, events);
    const std::vector<std::string> broad = Trace(dir.str(), script, kPasses, false, unused);
    ASSERT_EQ(plain.size(), broad.size());
    for (std::size_t n = 0; n < plain.size(); ++n) ASSERT_EQ(plain[n], broad[n]) << "line " << n;
  }
  // Matches ran most of the time and met every kind of touch the passes
  // deal with.
  EXPECT_GT(events.matchFrames, 4 * kPasses / 2);
  EXPECT_GT(events.blockHits, 0);
  EXPECT_GT(events.projectileHits, 0);
  EXPECT_GT(events.landings, 0);
}

// Hundreds of blocks on one spot, where every pair overlaps, with both
// choppers starting over them and firing into them.
TEST(CollisionPasses, BlocksOnOneSpotTraceByteForByteAsWithThePlainLoops) {
  constexpr int kPasses = 120;
  std::mt19937 rng(21);
  test::GameFolderSpec folder;
  folder.textures = {{1, {64, 16}}, {2, {32, 32}}, {7, {256, 19}}, {8, {384, 17}}};
  for (int n = 0; n < 400; ++n) folder.map.blocks.push_back({n % 5 == 0 ? 7 : n % 7 == 0 ? 8 : 1 + n % 2, 300, 300});
  folder.map.x1 = 250;
  folder.map.y1 = 260;
  folder.map.x2 = 340;
  folder.map.y2 = 260;
  test::TempDir dir;
  test::WriteGameFolder(dir.path(), folder);
  const std::string script = RandomScript(rng, kPasses);
  Events events, unused;
  const std::vector<std::string> plain = Trace(dir.str(), script, kPasses, true, events);
  const std::vector<std::string> broad = Trace(dir.str(), script, kPasses, false, unused);
  ASSERT_EQ(plain.size(), broad.size());
  for (std::size_t n = 0; n < plain.size(); ++n) ASSERT_EQ(plain[n], broad[n]) << "line " << n;
  EXPECT_GT(events.blockHits, 400);
  EXPECT_GT(events.projectileHits, 0);
}

// The format's largest block count, every block on one spot: about two
// billion overlapping pairs, of which the first frame holds none.
TEST(CollisionPasses, TheLargestMapOnOneSpotRunsItsFirstFrame) {
  test::GameFolderSpec folder = test::Folder(100, 100, 500, 100);
  // 32 x 32 blocks a pixel or a few apart: all of them overlap.
  for (int n = 0; n < 65533; ++n) folder.map.blocks.push_back({2, 300 + n % 8, 300});
  Match m(folder);
  TfrmDD& f = m.form();
  ASSERT_TRUE(f.InGame);
  ASSERT_EQ(f.ObjectCount, 65535);
  const std::uint32_t flips = f.FlipCount;
  m.Frame();
  EXPECT_TRUE(m.platform().errors.empty()) << m.platform().errors.front();
  EXPECT_TRUE(f.InGame);
  EXPECT_EQ(f.FlipCount, flips + 1) << "the frame reached its flip";
  int hit = 0;
  for (std::size_t i = 2; i < f.Objects.size(); ++i) hit += f.Objects[i].Hit;
  EXPECT_EQ(hit, 65533) << "every block touched another";
  // Every block but the first was reached first by the first, the first by
  // the second.
  EXPECT_EQ(f.Objects[2].HitX, CenterX(f.Objects[3]));
  for (const std::size_t i : {3u, 9u, 65534u}) EXPECT_EQ(f.Objects[i].HitX, CenterX(f.Objects[2])) << i;
}

// --- the pixel paths ---

TEST(FastPixels, KeyedCopiesOfEveryWidthMatchThePixelByPixelRule) {
  std::mt19937 rng(3);
  for (int w = 1; w <= 40; ++w) {
    SCOPED_TRACE(w);
    TSurface sprite(w, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x) sprite.Set(x, y, Chance(rng, 30) ? Pixel{0xF81F} : static_cast<Pixel>(rng()));
    ASSERT_EQ(sprite.SetColorKey(DDCKEY_SRCBLT, 0xF81F, 0xF81F), DD_OK);
    TSurface page(64, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 64; ++x) page.Set(x, y, static_cast<Pixel>(rng()));
    TSurface expected = page;
    const int at = Uniform(rng, -3, 30);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x)
        if (at + x >= 0 && at + x < 64 && sprite.At(x, y) != 0xF81F) expected.Set(at + x, 2 + y, sprite.At(x, y));
    ASSERT_EQ(page.BltFast(at, 2, sprite, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_EQ(page.At(x, y), expected.At(x, y)) << x << "," << y;
  }
}

TEST(FastPixels, FillsSetEveryPixelWhateverTheValueAndSize) {
  for (const Pixel value : {Pixel{0}, Pixel{0xFFFF}, Pixel{0x1234}, Pixel{0x00FF}, Pixel{0x2121}}) {
    for (const int w : {1, 3, 5, 7, 640}) {
      TSurface s(w, 3);
      s.Set(0, 0, static_cast<Pixel>(value ^ 1));
      ASSERT_EQ(s.ColorFill(value), DD_OK);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(s.At(x, y), value) << w << " at " << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace hk
