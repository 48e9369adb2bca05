// hoverkin-tournament: plays matches between two contestants on the given
// maps, side by side on several cores, and prints per pairing and map the
// wins, draws, average match length, how long B holds out on its last life
// and the lives lost by cause.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tournament.h"
#include "runtime/error_text.h"
#include "runtime/whole_number.h"

namespace {

using namespace hk::tournament;

// Expands the requested pairings, maps and match count into a flat list of jobs, which worker
// threads claim through an atomic counter. A job plays one match, and its result is added under a
// mutex to the tally of its pairing and map. The table or JSON is printed after the threads have
// been joined, so printing reads the tallies without the lock. If a match throws, the others still
// run, but the program then exits with 1 and prints no results.
constexpr const char* kUsage =
    "usage: hoverkin-tournament [--maps NAME,...] [--matches N] [--seed N] [--frames N] [--jobs N] [--json]\n"
    "                           [--game DIR] PAIRING...\n"
    "  PAIRING is A-vs-B with A and B each easy, normal, hard, masher or idle (e.g. hard-vs-normal).\n"
    "  --maps: names under GAME/Maps (default: every shipped map); --matches per pairing and map (20);\n"
    "  --frames: time limit per match (19355, 10 minutes); --jobs: matches at once (all cores).\n";

// Returns the exit status for bad arguments, so main can report and leave in one statement.
// Standard error keeps the message out of the results.
int Bad(const std::string& why) {
  std::fprintf(stderr, "hoverkin-tournament: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// Empty parts are dropped: "Cave,,Towers," gives Cave and Towers, and "," gives an empty list,
// which the caller refuses.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // After a trailing comma start equals the size; substr accepts that and yields an empty part,
  // and the loop ends.
  while (start <= s.size()) {
    const std::size_t comma = s.find(',', start);
    const std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!part.empty()) out.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

struct Pairing {
  Contestant a, b;
  std::string Name() const { return a.Name() + "-vs-" + b.Name(); }
};

// The totals of one pairing on one map, from A's and B's side.
struct Tally {
  // Wins and draws add up to matches, since a finished job raises exactly one of them.
  int matches = 0, winsA = 0, winsB = 0, draws = 0;
  long long frames = 0;
  CauseCounts lostA{}, lostB{};
  // Frames from B's last life to the end, per match that got that far; the
  // matches among them that did not end in time count to the limit.
  std::vector<int> lastLifeB;
  int unfinishedB = 0;
};

// The median and the worst of the frames from B's last life to the end, as
// text: "-" when no match got there, a worst of an unfinished match as ">N".
struct LastLifeFigures {
  std::string median = "-", worst = "-";
};
// Sorts a copy, so the tally stays as it was. 300, 100 and 201 have the median 201; 100 and 201
// alone give 150, as the integer division drops the half. One unfinished match is enough to put
// ">" before the worst figure.
LastLifeFigures Figures(const Tally& t) {
  LastLifeFigures f;
  if (t.lastLifeB.empty()) return f;
  std::vector<int> v = t.lastLifeB;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const int median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  f.median = std::to_string(median);
  f.worst = (t.unfinishedB ? ">" : "") + std::to_string(v.back());
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> maps = {"Bridges", "Canyon", "Cave", "FuelFight", "Towers"};
  // The four numbers are long long for the parser; the limits given to it below keep seed within
  // 32 bits and frames within an int for the later casts.
  long long matches = 20, seed = 1, frames = kTenMinutes;
  // hardware_concurrency may return 0 when the count is unknown, and without a worker no match
  // would be played.
  long long jobs = std::max(1u, std::thread::hardware_concurrency());
  bool json = false;
  std::string gameDir = ".";
  std::vector<Pairing> pairings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--maps") {
      if (!next) return Bad("--maps needs names");
      maps = Split(argv[++i]);
      if (maps.empty()) return Bad("--maps needs names");
    } else if (arg == "--matches") {
      if (!hk::ParseWholeNumber(next, 100000, matches) || matches == 0) return Bad("--matches needs a positive whole number");
      ++i;
    } else if (arg == "--seed") {
      if (!hk::ParseWholeNumber(next, 0xFFFFFFFFLL, seed)) return Bad("--seed needs a whole number");
      ++i;
    } else if (arg == "--frames") {
      if (!hk::ParseWholeNumber(next, 100000000, frames) || frames == 0) return Bad("--frames needs a positive whole number");
      ++i;
    } else if (arg == "--jobs") {
      if (!hk::ParseWholeNumber(next, 1024, jobs) || jobs == 0) return Bad("--jobs needs a positive whole number");
      ++i;
    } else if (arg == "--game") {
      if (!next) return Bad("--game needs a folder");
      gameDir = argv[++i];
    } else if (arg == "--json") {
      json = true;
    } else {
      // Any argument that is not an option must be a pairing. In "hard-vs-normal" the separator is
      // found at 4, so A is "hard" and B starts at 8, past its four characters.
      const std::size_t vs = arg.find("-vs-");
      if (vs == std::string::npos) return Bad("unknown argument \"" + arg + "\"");
      auto a = ParseContestant(arg.substr(0, vs));
      auto b = ParseContestant(arg.substr(vs + 4));
      if (!a || !b) return Bad("a contestant is easy, normal, hard, masher or idle: \"" + arg + "\"");
      pairings.push_back({*a, *b});
    }
  }
  if (pairings.empty()) return Bad("no pairing given");

  // Holds positions in pairings and maps, so neither list may change once the jobs are made.
  struct Job {
    std::size_t pairing, map;
    int index;
  };
  std::vector<Job> work;
  for (std::size_t p = 0; p < pairings.size(); ++p)
    for (std::size_t m = 0; m < maps.size(); ++m)
      for (int k = 0; k < matches; ++k) work.push_back({p, m, k});
  // Sized in full before the threads start; workers change entries but never resize the table.
  std::vector<std::vector<Tally>> tallies(pairings.size(), std::vector<Tally>(maps.size()));
  std::mutex lock;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  // Captures by reference, so the locals it uses must outlive the threads; the joins below see to
  // that.
  auto worker = [&] {
    // The atomic increment gives an index to one worker alone. A worker stops when its index lies
    // past the end, so having more threads than jobs does no harm.
    for (std::size_t j; (j = next++) < work.size();) {
      const Job& job = work[j];
      const Pairing& pairing = pairings[job.pairing];
      // A plays player 1 in even matches and player 2 in odd ones; the
      // seed depends on the match only, so a rerun plays the same matches.
      const bool aFirst = job.index % 2 == 0;
      // With seed 1, map position 2 and match 3 this is 1 + 2000006 + 3 = 2000010; unsigned
      // arithmetic wraps on overflow. The pairing is left out, so all pairings meet the same seeds
      // on a map. The map counts by its position in the list, so reordering --maps changes the
      // seeds.
      const std::uint32_t matchSeed =
          static_cast<std::uint32_t>(seed) + 1000003u * static_cast<std::uint32_t>(job.map) + static_cast<std::uint32_t>(job.index);
      MatchResult r;
      // An exception leaving a thread's function would terminate the whole process. Here it is
      // reported and the worker moves on to the next job, leaving the tally untouched.
      try {
        r = PlayMatch(gameDir, maps[job.map], aFirst ? pairing.a : pairing.b, aFirst ? pairing.b : pairing.a, matchSeed,
                      static_cast<int>(frames));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "hoverkin-tournament: %s on %s: %s\n", pairing.Name().c_str(), maps[job.map].c_str(),
                     hk::ExceptionText(e));
        failed = true;
        continue;
      }
      // Results go by player number, so they are mapped back to A and B. In match 3 A is player 2:
      // a winner of 2 counts for A, and B is 3 - 2 = 1.
      const int sideA = aFirst ? 1 : 2;
      // Taken after the match has been played, so that threads wait for each other during the
      // adding up and not during play.
      std::lock_guard<std::mutex> guard(lock);
      Tally& t = tallies[job.pairing][job.map];
      ++t.matches;
      t.frames += r.frames;
      if (r.winner == 0)
        ++t.draws;
      else if (r.winner == sideA)
        ++t.winsA;
      else
        ++t.winsB;
      // Without a value the match adds nothing, so lastLifeB can hold fewer entries than there are
      // matches.
      if (auto held = LastLifeToEnd(r, 3 - sideA)) {
        t.lastLifeB.push_back(*held);
        t.unfinishedB += r.ended ? 0 : 1;
      }
      for (int c = 0; c < kCauseCount; ++c) {
        t.lostA[static_cast<std::size_t>(c)] += r.lost[static_cast<std::size_t>(sideA)][static_cast<std::size_t>(c)];
        t.lostB[static_cast<std::size_t>(c)] += r.lost[static_cast<std::size_t>(3 - sideA)][static_cast<std::size_t>(c)];
      }
    }
  };
  std::vector<std::thread> threads;
  for (long long t = 0; t < jobs; ++t) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  if (failed) return 1;

  // The text form skips causes with no losses and shows "-" if none is left; the JSON form writes
  // every cause, zeros included, so its keys stay the same from row to row.
  auto causes = [&](const CauseCounts& c, bool asJson) {
    std::string s;
    for (int i = 0; i < kCauseCount; ++i) {
      if (!asJson && c[static_cast<std::size_t>(i)] == 0) continue;
      if (!s.empty()) s += asJson ? ", " : " ";
      s += asJson ? "\"" + std::string(CauseName(static_cast<Cause>(i))) + "\": " + std::to_string(c[static_cast<std::size_t>(i)])
                  : std::string(CauseName(static_cast<Cause>(i))) + "=" + std::to_string(c[static_cast<std::size_t>(i)]);
    }
    return asJson ? "{" + s + "}" : (s.empty() ? std::string("-") : s);
  };
  if (json) std::printf("[\n");
  // Declared outside both loops because the rows of all pairings form a single JSON array, with a
  // comma before every row but the first.
  bool firstRow = true;
  for (std::size_t p = 0; p < pairings.size(); ++p) {
    if (!json)
      std::printf("%s (A = %s, B = %s; B last life to end: median and worst frames)\n"
                  "  %-10s %5s %5s %5s %5s %9s %7s %7s  lives lost by A | by B\n",
                  pairings[p].Name().c_str(), pairings[p].a.Name().c_str(), pairings[p].b.Name().c_str(), "map", "games",
                  "A", "B", "draw", "avg s", "last m", "last w");
    for (std::size_t m = 0; m < maps.size(); ++m) {
      const Tally& t = tallies[p][m];
      // A frame counts as 31 ms, so the default limit of 19355 frames comes to about 600 seconds.
      // The test avoids a division by zero.
      const double avgSeconds = t.matches ? t.frames * 0.031 / t.matches : 0.0;
      const LastLifeFigures last = Figures(t);
      // "-" is not a JSON value, so a missing figure becomes null.
      auto jsonNumber = [](const std::string& s) { return s == "-" ? std::string("null") : s; };
      if (json) {
        // The ">" is cut from the worst figure to leave a valid number; the count of unfinished
        // matches tells the reader that it is a lower bound.
        std::printf("%s  {\"pairing\": \"%s\", \"a\": \"%s\", \"b\": \"%s\", \"map\": \"%s\", \"matches\": %d, \"wins_a\": %d, "
                    "\"wins_b\": %d, \"draws\": %d, \"average_frames\": %.1f, \"average_seconds\": %.1f, "
                    "\"b_last_life_matches\": %zu, \"b_last_life_unfinished\": %d, \"b_last_life_to_end_median\": %s, "
                    "\"b_last_life_to_end_worst\": %s, \"lost_a\": %s, \"lost_b\": %s}",
                    firstRow ? "" : ",\n", pairings[p].Name().c_str(), pairings[p].a.Name().c_str(),
                    pairings[p].b.Name().c_str(), maps[m].c_str(), t.matches, t.winsA, t.winsB, t.draws,
                    t.matches ? static_cast<double>(t.frames) / t.matches : 0.0, avgSeconds, t.lastLifeB.size(),
                    t.unfinishedB, jsonNumber(last.median).c_str(),
                    jsonNumber(last.worst.substr(last.worst[0] == '>' ? 1 : 0)).c_str(), causes(t.lostA, true).c_str(),
                    causes(t.lostB, true).c_str());
        firstRow = false;
      } else {
        std::printf("  %-10s %5d %5d %5d %5d %9.1f %7s %7s  %s | %s\n", maps[m].c_str(), t.matches, t.winsA, t.winsB,
                    t.draws, avgSeconds, last.median.c_str(), last.worst.c_str(), causes(t.lostA, false).c_str(),
                    causes(t.lostB, false).c_str());
      }
    }
  }
  // Rows are written without a line break at their end, so this one finishes the last row before
  // the bracket.
  if (json) std::printf("\n]\n");
  return 0;
}
