/*
 * Turns a one-line description of a bad link into settings and back, and computes from such
 * settings when each packet arrives, if at all. Parsing goes item by item through small helpers
 * that check ranges and word the error. The decision side keeps state between packets: the
 * generator, the first send time and the latest in-order arrival. Packets must therefore be passed
 * in sending order, and another order gives another schedule.
 */
#include "net/impairment.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "runtime/utf8.h"

namespace hk::net {
namespace {

// Larger delays are surely a typing mistake, and would hold packets for ever.
constexpr double kMaxDelayMs = 60000;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The whole text must be one finite number: "20ms" fails because parsing stops before the end, and
// the finite check is needed since from_chars accepts "inf" and "nan". On failure value may
// already hold the part that was read.
bool ParseNumber(std::string_view text, double& value) {
  if (text.empty() || text.front() == '+') return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool ParseDelay(std::string_view key, std::string_view text, double& value, std::string& error) {
  if (!ParseNumber(text, value) || value < 0 || value > kMaxDelayMs) {
    error = std::string(key) + " must be a number of milliseconds from 0 to 60000, not '" + hk::Printable(text, 40) +
            "'";
    return false;
  }
  return true;
}

bool ParseFraction(std::string_view key, std::string_view text, double& value, std::string& error) {
  double scale = 1;
  std::string_view number = text;
  if (!number.empty() && number.back() == '%') {
    number.remove_suffix(1);
    scale = 0.01;
  }
  // The range is checked after scaling: "5%" gives 5 * 0.01 = 0.05, while a plain "5" is refused
  // as above 1. A lone "%" leaves an empty number and fails too.
  if (!ParseNumber(number, value) || value * scale < 0 || value * scale > 1) {
    error = std::string(key) + " must be a fraction from 0 to 1 (or a percentage such as 5%), not '" +
            hk::Printable(text, 40) + "'";
    return false;
  }
  value *= scale;
  return true;
}

// The shortest text that reads back as the same value ("20", "0.05").
std::string Number(double v) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, ptr) : std::to_string(v);
}

}  // namespace

bool ParseImpairment(std::string_view text, ImpairmentSettings& settings, std::string& error) {
  // Filled from the defaults and copied out only at the end, so an error leaves the caller's
  // settings untouched and an omitted key gets its default, not the caller's earlier value.
  ImpairmentSettings parsed;
  text = Trim(text);
  if (text.empty() || text == "none") {
    settings = parsed;
    return true;
  }
  std::set<std::string, std::less<>> seen;
  bool have_rtt = false, have_latency = false;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma this takes the rest of the text. A trailing comma leaves an empty last item,
    // which is refused for lacking '='.
    const std::string_view item = Trim(text.substr(0, comma));
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      error = "expected KEY=VALUE, not '" + hk::Printable(item, 40) + "'";
      return false;
    }
    const std::string_view key = Trim(item.substr(0, eq));
    const std::string_view value = Trim(item.substr(eq + 1));
    if (!seen.insert(std::string(key)).second) {
      error = "'" + std::string(key) + "' is given twice";
      return false;
    }
    if (key == "rtt") {
      double rtt = 0;
      if (!ParseDelay(key, value, rtt, error)) return false;
      // rtt=80 is stored as a latency of 40 ms.
      parsed.latency_ms = rtt / 2;
      have_rtt = true;
    } else if (key == "latency") {
      if (!ParseDelay(key, value, parsed.latency_ms, error)) return false;
      have_latency = true;
    } else if (key == "jitter") {
      if (!ParseDelay(key, value, parsed.jitter_ms, error)) return false;
    } else if (key == "reorder_ms") {
      if (!ParseDelay(key, value, parsed.reorder_ms, error)) return false;
    } else if (key == "loss") {
      if (!ParseFraction(key, value, parsed.loss, error)) return false;
    } else if (key == "dup") {
      if (!ParseFraction(key, value, parsed.duplicate, error)) return false;
    } else if (key == "reorder") {
      if (!ParseFraction(key, value, parsed.reorder, error)) return false;
    } else if (key == "blackout") {
      const std::size_t colon = value.find(':');
      double at = 0, seconds = 0;
      // The missing colon is tested first, because colon + 1 would otherwise wrap round to 0.
      // "10:3" becomes 10000 and 3000 ms; spaces beside the colon are refused, as ParseNumber does
      // not trim.
      if (colon == std::string_view::npos || !ParseNumber(value.substr(0, colon), at) ||
          !ParseNumber(value.substr(colon + 1), seconds) || at < 0 || seconds < 0 || at > 86400 || seconds > 3600) {
        error = "blackout must be AT:SECONDS (seconds after the first packet, and how long), not '" + hk::Printable(value, 40) + "'";
        return false;
      }
      parsed.blackout_at_ms = at * 1000;
      parsed.blackout_ms = seconds * 1000;
    } else if (key == "seed") {
      const char* end = value.data() + value.size();
      auto [ptr, ec] = std::from_chars(value.data(), end, parsed.seed);
      if (value.empty() || ec != std::errc() || ptr != end) {
        error = "seed must be an unsigned integer, not '" + hk::Printable(value, 40) + "'";
        return false;
      }
    } else {
      error = "unknown setting '" + hk::Printable(key, 40) +
              "' (known: rtt, latency, jitter, loss, dup, reorder, reorder_ms, seed, blackout)";
      return false;
    }
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  // Both keys write latency_ms, which the check for repeated keys cannot notice; testing after the
  // loop makes their order irrelevant.
  if (have_rtt && have_latency) {
    error = "give either rtt or latency, not both";
    return false;
  }
  settings = parsed;
  return true;
}

// Latency is written one way, never as rtt, and a blackout of zero length is left out along with
// its start time.
std::string FormatImpairment(const ImpairmentSettings& s) {
  return "latency=" + Number(s.latency_ms) + ",jitter=" + Number(s.jitter_ms) + ",loss=" + Number(s.loss) +
         ",dup=" + Number(s.duplicate) + ",reorder=" + Number(s.reorder) + ",reorder_ms=" + Number(s.reorder_ms) +
         ",seed=" + std::to_string(s.seed) +
         (s.blackout_ms > 0 ? ",blackout=" + Number(s.blackout_at_ms / 1000) + ":" + Number(s.blackout_ms / 1000) : "");
}

Impairment::Impairment(const ImpairmentSettings& settings, std::uint64_t stream)
    : settings_(settings), rng_(settings.seed ^ (stream * 0xD1B54A32D192ED03ull)) {}

// Only the settings change. The generator, the in-order mark and the first send time carry on, so
// a new blackout still counts from the path's first packet.
void Impairment::Change(const ImpairmentSettings& settings) {
  const std::uint64_t seed = settings_.seed;
  settings_ = settings;
  settings_.seed = seed;
}

std::uint64_t Impairment::Next() { return rng_.Next(); }

// The top 53 bits scaled by 2^-53 stay below 1, so with the strict comparisons in Decide a
// fraction of 0 never happens and 1 always does.
double Impairment::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

PacketFate Impairment::Decide(double send_ms) {
  // Every packet draws the same six numbers whatever becomes of it, so one
  // setting changed leaves the other decisions of a schedule where they were.
  const double u_loss = Uniform(), u_jitter = Uniform(), u_reorder = Uniform(), u_hold = Uniform(),
               u_dup = Uniform(), u_dup_delay = Uniform();
  PacketFate fate;
  if (!started_) {
    started_ = true;
    first_ms_ = send_ms;
  }
  const double since = send_ms - first_ms_;
  // Zero copies means lost. Both early returns leave the in-order mark alone, so a lost packet
  // delays nothing behind it.
  if (settings_.blackout_ms > 0 && since >= settings_.blackout_at_ms &&
      since < settings_.blackout_at_ms + settings_.blackout_ms)
    return fate;
  if (u_loss < settings_.loss) return fate;
  // With latency 40 and jitter 10, a draw of 0.25 gives 40 - 5 = 35 ms. The floor at 0 matters
  // when jitter exceeds latency: nothing arrives before it was sent.
  const double delay = std::max(0.0, settings_.latency_ms + (2 * u_jitter - 1) * settings_.jitter_ms);
  double at = send_ms + delay;
  if (u_reorder < settings_.reorder) {
    fate.reordered = true;
    // The extra hold runs from half to one and a half times reorder_ms, 25 to 75 ms for 50. The
    // in-order mark is not moved, or later packets would wait behind this one.
    at += settings_.reorder_ms * (0.5 + u_hold);
  } else {
    // If one packet arrives at 150 and the next draws 140, the second is raised to 150, so two
    // packets can share an arrival time.
    at = std::max(at, last_in_order_ms_);
    last_in_order_ms_ = at;
  }
  fate.copies = 1;
  fate.deliver_ms[0] = at;
  if (u_dup < settings_.duplicate) {
    fate.copies = 2;
    // The copy trails the first by less than the jitter, or less than 1 ms when jitter is smaller
    // than that, and does not move the in-order mark.
    fate.deliver_ms[1] = at + u_dup_delay * std::max(1.0, settings_.jitter_ms);
  }
  return fate;
}

}  // namespace hk::net
