// The rollback controller: prediction, correction, the agreed end, hash
// checks, pacing against the other peer.
#include "net/rollback.h"

#include <algorithm>

namespace hk::net {
namespace {

constexpr std::size_t kRecordRing = 128;  // frame records and keys
constexpr std::size_t kSnapshotRing = 16;  // > kMaxPrediction + 1
constexpr std::size_t kPendingChecks = 16;
// Remote keys further ahead of our newest frame than this are no honest
// peer's (it can be at most kMaxPrediction plus its input delay ahead).
constexpr std::uint32_t kRemoteAhead = 64;
// Frame times over which the frame advantage is averaged before a stall.
constexpr std::uint32_t kAdvantageWindow = 32;
// The upper bound of each delay's measured round trips.
constexpr std::uint32_t kDelayBound[] = {40, 200 + kRttReadingSlackMs};

}  // namespace

int InputDelayFor(std::uint32_t rttMs) {
  if (rttMs <= kDelayBound[0]) return 0;
  if (rttMs <= kDelayBound[1]) return 1;
  return 2;
}

int InputDelayWish(int current, std::uint32_t rttMs) {
  if (current < 2 && rttMs > kDelayBound[current] + kDelayRiseMarginMs) return current + 1;
  if (current > 0 && rttMs <= kDelayBound[current - 1]) return current - 1;
  return current;
}

// Between the match and its host during a frame: sounds a re-run frame has
// already made are not heard again (one it did not make is heard, late,
// once), and the match's end is noted for the frame instead of acted on.
class RollbackController::Relay final : public MatchEvents {
 public:
  Relay(MatchEvents* outer, FrameRecord& record) : outer_(outer), record_(record) {}
  void MatchSoundPlayed(MatchSound sound, const TSprite& source) override {
    const auto k = static_cast<std::size_t>(sound);
    if (k >= thisRun_.size()) return;
    if (thisRun_[k] < 255) ++thisRun_[k];
    if (thisRun_[k] <= record_.played[k]) return;
    record_.played[k] = thisRun_[k];
    if (outer_) outer_->MatchSoundPlayed(sound, source);
  }
  void MatchOver() override { record_.over = true; }

 private:
  MatchEvents* outer_;
  FrameRecord& record_;
  std::array<std::uint8_t, 5> thisRun_{};
};

RollbackController::RollbackController(RollbackHost& host, DatagramLink& link, const RollbackConfig& config,
                                       std::uint32_t nowMs)
    : host_(host), link_(link), config_(config) {
  config_.inputDelay = std::clamp(config_.inputDelay, 0, 2);
  config_.localPlayer = config_.localPlayer == 2 ? 2 : 1;
  records_.resize(kRecordRing);
  localKeys_.resize(kRecordRing);
  remoteKeys_.resize(kRecordRing);
  snapshots_.resize(kSnapshotRing);
  // The first frames, inside the delay, are played with no local key held.
  localEnd_ = static_cast<std::uint32_t>(config_.inputDelay);
  stats_.inputDelay = config_.inputDelay;
  lastHeard_ = nowMs;
  now_ = nowMs;
}

std::uint8_t RollbackController::RemoteKeys(std::uint32_t frame) const {
  if (frame < remoteEnd_) return remoteKeys_[frame % kRecordRing];
  // Predicted: the last keys known, still held.
  return remoteEnd_ > 0 ? remoteKeys_[(remoteEnd_ - 1) % kRecordRing] : 0;
}

std::uint32_t RollbackController::Confirmed() const { return std::min(localEnd_, remoteEnd_); }

std::uint32_t RollbackController::Cap() const {
  std::uint32_t cap = UINT32_MAX;
  if (localDeclaredEnd_) cap = std::min(cap, *localDeclaredEnd_);
  if (remoteDeclaredEnd_) cap = std::min(cap, *remoteDeclaredEnd_);
  return cap;
}

FrameInput RollbackController::InputFor(std::uint32_t frame, std::uint8_t remote) const {
  FrameInput in;
  const std::uint8_t local = localKeys_[frame % kRecordRing];
  in.keys[0] = config_.localPlayer == 1 ? local : remote;
  in.keys[1] = config_.localPlayer == 1 ? remote : local;
  in.tick = config_.firstTick + frame * kFrameMs;
  return in;
}

FrameResult RollbackController::RunFrame(std::uint32_t frame, bool shown) {
  MatchCore& core = host_.Core();
  core.Save(snapshots_[frame % kSnapshotRing]);
  FrameRecord& r = Rec(frame);
  if (frame >= everRun_) r.played = {};
  r.local = localKeys_[frame % kRecordRing];
  r.remoteUsed = RemoteKeys(frame);
  r.over = false;
  const FrameInput in = InputFor(frame, r.remoteUsed);
  if (diverge_ && frame == divergeFrame_) diverge_(core);
  MatchEvents* outer = core.Events;
  Relay relay(outer, r);
  core.Events = &relay;
  FrameResult result;
  try {
    result = shown ? host_.ShowFrame(in) : core.Step(in);
  } catch (...) {
    core.Events = outer;
    throw;
  }
  core.Events = outer;
  r.hash = core.StateHash();
  r.stoppedAt = result.stoppedAt;
  everRun_ = std::max(everRun_, frame + 1);
  return result;
}

void RollbackController::Poll(std::uint32_t nowMs) {
  const std::uint32_t gap = nowMs - now_;
  if (gap < 1000) {
    passGapMs_ = passSeen_ ? (passGapMs_ * 7 + gap) / 8 : gap;
    passSeen_ = true;
  }
  now_ = nowMs;
  while (link_.Receive(packet_)) Receive(packet_, nowMs);
  // Until the peer's match first speaks (its start still on the way, a game
  // joining again still loading) the link's word that the peer is there
  // keeps this one from being lost; it still waits once the window is used.
  if (!peerMatchHeard_)
    if (const std::optional<std::uint32_t> silence = link_.PeerSilenceMs(nowMs)) HeardAt(nowMs - *silence);
  if (state_ == RollbackState::Running && nowMs - lastHeard_ > config_.silenceMs) state_ = RollbackState::Lost;
  UpdateWaiting(nowMs);
  if (state_ != RollbackState::Lost && (!pinged_ || nowMs - lastPing_ >= kPingIntervalMs)) {
    pinged_ = true;
    lastPing_ = nowMs;
    Send(Ping{nowMs});
  }
}

void RollbackController::Receive(const std::vector<std::uint8_t>& bytes, std::uint32_t nowMs) {
  stats_.bytesReceived += bytes.size();
  ++stats_.packetsReceived;
  const Decoded d = DecodePacket(bytes.data(), bytes.size());
  if (!d.packet) {
    ++stats_.dropped;
    return;
  }
  if (const auto* ping = std::get_if<Ping>(&*d.packet)) {
    lastHeard_ = nowMs;
    Send(Pong{ping->time});
  } else if (const auto* pong = std::get_if<Pong>(&*d.packet)) {
    const std::uint32_t sample = nowMs - pong->time;
    // Only an answer to a ping of ours: sent no later than our last one, and
    // within the last minute.
    if (!pinged_ || lastPing_ - pong->time > 60000 || sample > 60000) {
      ++stats_.dropped;
      return;
    }
    lastHeard_ = nowMs;
    // The network's part: packets are read once a pass, so a ping waits
    // about half a pass on each side before it is read and answered.
    const std::uint32_t network = sample - std::min(sample / 2, passGapMs_);
    stats_.rttMs = rttKnown_ ? (stats_.rttMs * 7 + network) / 8 : network;
    rttKnown_ = true;
  } else if (const auto* in = std::get_if<Inputs>(&*d.packet)) {
    if (in->match != config_.match) {
      ++stats_.dropped;
      return;
    }
    const std::uint32_t dropped = stats_.dropped;
    TakeInputs(*in);
    if (stats_.dropped == dropped) {
      lastHeard_ = nowMs;
      peerMatchHeard_ = true;
    }
  } else {
    // Session messages travel on the reliable channel, never here.
    ++stats_.dropped;
  }
}

void RollbackController::TakeInputs(const Inputs& in) {
  const std::uint64_t last = static_cast<std::uint64_t>(in.first) + in.keys.size();
  // Nothing in the packet is trusted: it must fit what this side knows.
  const bool bad = in.received > localEnd_ ||  // keys we never sent
                   in.first > remoteEnd_ ||    // a gap before its keys
                   last > static_cast<std::uint64_t>(next_) + kRemoteAhead ||
                   (in.check && in.check->frame >= in.frame) ||
                   (in.end && (*in.end < remoteEnd_ || last > *in.end)) ||
                   (in.end && remoteDeclaredEnd_ && *in.end != *remoteDeclaredEnd_) ||
                   (remoteDeclaredEnd_ && last > *remoteDeclaredEnd_) ||
                   in.heardTop > sendSeq_;  // packets we never sent
  if (bad) {
    ++stats_.dropped;
    return;
  }
  NoteSequence(in.seq);
  if (in.heardTop > 0 && in.heardTop >= peerHeardTop_) {
    peerHeardTop_ = in.heardTop;
    stats_.lossToPeer = 100.0 * static_cast<double>(in.heardTop - in.heard) / static_cast<double>(in.heardTop);
  }
  if (in.desync && state_ != RollbackState::Lost) {
    // The peer's claim names a frame and its own hash of it; ours is what we
    // recorded, never what the peer says it is. A frame not final here, one
    // too old to have its record, or hashes that agree: no desync at all.
    const std::uint32_t f = in.desync->frame;
    if (f >= final_ || static_cast<std::uint64_t>(f) + kRecordRing <= next_ ||
        Rec(f).hash == in.desync->senderHash) {
      ++stats_.dropped;
      return;
    }
    peerKnowsDesync_ = true;
    // Both report the earliest frame either side found.
    if (state_ != RollbackState::Desynced || f < desync_->frame) {
      state_ = RollbackState::Running;
      FoundDesync(f, Rec(f).hash, in.desync->senderHash);
    }
    return;
  }
  if (state_ == RollbackState::Desynced || state_ == RollbackState::Lost) return;
  peerHas_ = std::max(peerHas_, in.received);
  for (std::uint64_t f64 = remoteEnd_; f64 < last; ++f64) {
    const auto f = static_cast<std::uint32_t>(f64);
    const std::uint8_t k = in.keys[f - in.first];
    remoteKeys_[f % kRecordRing] = k;
    if (state_ == RollbackState::Running && f < next_ && Rec(f).remoteUsed != k)
      rollbackFrom_ = std::min(rollbackFrom_, f);
  }
  remoteEnd_ = std::max<std::uint32_t>(remoteEnd_, static_cast<std::uint32_t>(last));
  stats_.confirmedFrame = static_cast<std::int64_t>(Confirmed()) - 1;
  if (in.frame >= remoteFrame_) {
    remoteFrame_ = in.frame;
    remoteAdvantage_ = in.advantage;
  }
  if (in.end) remoteDeclaredEnd_ = *in.end;
  if (in.check) CompareCheck(in.check->frame, in.check->hash);
}

void RollbackController::CompareCheck(std::uint32_t frame, std::uint64_t remoteHash) {
  if (state_ == RollbackState::Desynced) return;
  if (frame >= final_) {
    // Not final here yet: kept until it is (the oldest give way).
    for (const Inputs::Check& c : pendingChecks_)
      if (c.frame == frame) return;
    if (pendingChecks_.size() >= kPendingChecks) pendingChecks_.erase(pendingChecks_.begin());
    pendingChecks_.push_back({frame, remoteHash});
    return;
  }
  // Records of frames that far back are gone.
  if (static_cast<std::uint64_t>(frame) + kRecordRing <= next_) return;
  const std::uint64_t local = Rec(frame).hash;
  if (local != remoteHash)
    FoundDesync(frame, local, remoteHash);
  else
    Agreed(frame, local);
}

void RollbackController::Agreed(std::uint32_t frame, std::uint64_t hash) {
  if (static_cast<std::int64_t>(frame) <= agreedFrame_) return;
  agreedFrame_ = frame;
  agreedHash_ = hash;
}

void RollbackController::FoundDesync(std::uint32_t frame, std::uint64_t local, std::uint64_t remote) {
  if (state_ == RollbackState::Desynced) return;
  state_ = RollbackState::Desynced;
  if (!desync_) ++stats_.desyncs;
  desync_ = DesyncInfo{frame, local, remote};
  stats_.waiting = false;
}

// The peer's inputs packets by number: each counted once however often it
// comes, a late one counted if it is within 64 of the newest.
void RollbackController::NoteSequence(std::uint32_t seq) {
  if (seq >= heardTop_) {
    const std::uint32_t shift = seq + 1 - heardTop_;
    heardBits_ = shift >= 64 ? 0 : heardBits_ << shift;
    heardBits_ |= 1;
    heardTop_ = seq + 1;
    ++heard_;
  } else {
    const std::uint32_t back = heardTop_ - 1 - seq;
    if (back >= 64 || (heardBits_ >> back & 1u)) return;
    heardBits_ |= std::uint64_t{1} << back;
    ++heard_;
  }
  stats_.lossFromPeer = 100.0 * static_cast<double>(heardTop_ - heard_) / static_cast<double>(heardTop_);
}

// The match waits while the peer is silent for a second, or the frames may
// run no further than the keys known for as long.
void RollbackController::UpdateWaiting(std::uint32_t nowMs) {
  stats_.silenceMs = nowMs - lastHeard_;
  const bool windowFull = state_ == RollbackState::Running && next_ >= Confirmed() + kMaxPrediction;
  if (!windowFull)
    windowFullSince_.reset();
  else if (!windowFullSince_)
    windowFullSince_ = nowMs;
  const bool was = stats_.waiting;
  stats_.waiting = state_ == RollbackState::Running &&
                   (stats_.silenceMs >= kWaitAfterMs || (windowFullSince_ && nowMs - *windowFullSince_ >= kWaitAfterMs));
  if (was) stats_.waitedMs += nowMs - waitCountedAt_;
  if (!was && stats_.waiting) waitBegan_ = nowMs;
  waitCountedAt_ = nowMs;
}

std::uint32_t RollbackController::WaitLeftMs() const {
  return stats_.silenceMs >= config_.silenceMs ? 0 : config_.silenceMs - stats_.silenceMs;
}

void RollbackController::CutTo(std::uint32_t frames) {
  if (next_ <= frames) return;
  if (next_ - frames > kSnapshotRing) return;  // cannot happen: frames >= final
  host_.Core().Restore(snapshots_[frames % kSnapshotRing]);
  next_ = frames;
}

void RollbackController::RollBack() {
  const std::uint32_t from = rollbackFrom_;
  rollbackFrom_ = UINT32_MAX;
  if (from < next_ && next_ - from <= kSnapshotRing) {
    const std::uint32_t depth = next_ - from;
    ++stats_.rollbacks;
    stats_.maxRollback = std::max(stats_.maxRollback, depth);
    ++stats_.depths[std::min<std::size_t>(depth, stats_.depths.size() - 1)];
    host_.Core().Restore(snapshots_[from % kSnapshotRing]);
    const std::uint32_t to = next_;
    next_ = from;
    // Sim-only steps; the match's end in a corrected frame ends the run.
    while (next_ < to) {
      RunFrame(next_, false);
      ++next_;
      if (Rec(next_ - 1).over) break;
    }
  }
  if (next_ > Cap()) CutTo(Cap());
}

void RollbackController::Finalize() {
  const std::uint32_t upTo = std::min(Confirmed(), next_);
  while (state_ == RollbackState::Running && final_ < upTo) {
    const std::uint32_t f = final_;
    const FrameRecord& r = Rec(f);
    FrameResult result;
    result.stoppedAt = r.stoppedAt;
    host_.FrameConfirmed(f, InputFor(f, r.remoteUsed), result, r.hash);
    ++final_;
    for (std::size_t i = 0; i < pendingChecks_.size();) {
      if (pendingChecks_[i].frame == f) {
        if (pendingChecks_[i].hash != r.hash)
          FoundDesync(f, r.hash, pendingChecks_[i].hash);
        else
          Agreed(f, r.hash);
        pendingChecks_.erase(pendingChecks_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    if (state_ != RollbackState::Running) return;
    if (r.over || final_ == Cap()) {
      state_ = RollbackState::Ended;
      endFrame_ = f;
      endedByRules_ = r.over;
      CutTo(final_);
      return;
    }
  }
  // The agreed end may come after the frames before it are final.
  if (state_ == RollbackState::Running && final_ >= Cap()) {
    state_ = RollbackState::Ended;
    endFrame_ = static_cast<std::int64_t>(Cap()) - 1;
    CutTo(Cap());
  }
}

bool RollbackController::ShouldStall() {
  // Too far ahead of the keys known: wait for the other peer.
  if (next_ >= Confirmed() + kMaxPrediction) return true;
  if (stats_.packetsReceived == 0) return false;
  // Ahead of the other peer on average (by its clock and ours, corrected by
  // half the round trip): give up one frame time so both run the same frame
  // at the same moment.
  const std::int32_t remoteNow =
      static_cast<std::int32_t>(remoteFrame_) + static_cast<std::int32_t>((stats_.rttMs / 2 + kFrameMs / 2) / kFrameMs);
  const std::int32_t local = std::clamp(static_cast<std::int32_t>(next_) - remoteNow, -16, 16);
  advantageSum_ += local - std::clamp<std::int32_t>(remoteAdvantage_, -16, 16);
  if (++advantageSamples_ < kAdvantageWindow) return false;
  const bool ahead = advantageSum_ >= static_cast<std::int32_t>(2 * kAdvantageWindow);
  advantageSum_ = 0;
  advantageSamples_ = 0;
  return ahead;
}

void RollbackController::ChooseDelay(std::uint32_t nowMs) {
  if (!config_.adaptDelay || !rttKnown_) return;
  const int wish = InputDelayWish(config_.inputDelay, stats_.rttMs);
  if (wish == config_.inputDelay) {
    delayWishSince_.reset();
    return;
  }
  if (!delayWishSince_) delayWishSince_ = nowMs;
  if (nowMs - *delayWishSince_ < kDelayHoldMs) return;
  config_.inputDelay = wish;
  stats_.inputDelay = wish;
  ++stats_.delayChanges;
  delayWishSince_.reset();
}

bool RollbackController::Advance(std::uint32_t nowMs, std::uint8_t localKeys) {
  Poll(nowMs);
  ChooseDelay(nowMs);
  bool ran = false;
  if (state_ == RollbackState::Running) {
    RollBack();
    Finalize();
  }
  if (state_ == RollbackState::Running) {
    const bool waitingForEnd = next_ > 0 && Rec(next_ - 1).over;
    if (!waitingForEnd && next_ < Cap()) {
      if (ShouldStall()) {
        ++stats_.stalls;
      } else {
        // The keys read now act config_.inputDelay frames later. Keys once
        // given to a frame stay (the peer may have them): a delay raised by
        // one leaves a frame between, which holds the keys before it; a
        // delay lowered by one leaves these keys out, their frame has some.
        const std::uint32_t target = next_ + static_cast<std::uint32_t>(config_.inputDelay);
        if (!localDeclaredEnd_) {
          while (localEnd_ <= target) {
            const std::uint8_t held = localEnd_ > 0 ? localKeys_[(localEnd_ - 1) % kRecordRing] : 0;
            localKeys_[localEnd_ % kRecordRing] =
                localEnd_ < target ? held : static_cast<std::uint8_t>(localKeys & control::kAll);
            ++localEnd_;
          }
        }
        if (next_ < localEnd_) {
          RunFrame(next_, true);
          ++next_;
          ran = true;
        }
      }
    }
    stats_.confirmedFrame = static_cast<std::int64_t>(Confirmed()) - 1;
    Finalize();
  }
  if (state_ != RollbackState::Lost) SendInputs();
  return ran;
}

void RollbackController::ResumeAt(const std::vector<std::array<std::uint8_t, 2>>& history) {
  if (next_ != 0 || history.empty()) return;
  const int local = config_.localPlayer - 1;
  // Played again unheard: those frames' sounds were heard long ago.
  MatchEvents* events = host_.Core().Events;
  host_.Core().Events = nullptr;
  for (std::uint32_t f = 0; f < history.size(); ++f) {
    localKeys_[f % kRecordRing] = history[f][static_cast<std::size_t>(local)];
    remoteKeys_[f % kRecordRing] = history[f][static_cast<std::size_t>(1 - local)];
    localEnd_ = remoteEnd_ = f + 1;
    RunFrame(f, false);
    const FrameRecord& r = Rec(f);
    FrameResult result;
    result.stoppedAt = r.stoppedAt;
    host_.FrameConfirmed(f, InputFor(f, r.remoteUsed), result, r.hash);
    next_ = final_ = f + 1;
    everRun_ = next_;
    if (r.over) break;
  }
  host_.Core().Events = events;
  peerHas_ = localEnd_;
  // The first frames after, inside the delay, hold the last keys.
  stats_.confirmedFrame = static_cast<std::int64_t>(Confirmed()) - 1;
}

void RollbackController::Heard(std::uint32_t nowMs) {
  HeardAt(nowMs);
  peerMatchHeard_ = false;
}

void RollbackController::HeardAt(std::uint32_t atMs) {
  if (static_cast<std::int32_t>(atMs - lastHeard_) > 0) lastHeard_ = atMs;
}

void RollbackController::PeerRejoined(std::uint32_t nowMs) {
  if (state_ != RollbackState::Running) return;
  peerMatchHeard_ = false;
  // The other game's keys past those both knew were never final here: the
  // new game gives its own, and frames run with others are run again.
  remoteEnd_ = final_;
  peerHas_ = remoteEnd_;
  lastHeard_ = nowMs;
  sendSeq_ = heard_ = heardTop_ = peerHeardTop_ = 0;
  heardBits_ = 0;
  pendingChecks_.clear();
  remoteFrame_ = remoteEnd_;
  remoteAdvantage_ = 0;
  advantageSum_ = 0;
  advantageSamples_ = 0;
  windowFullSince_.reset();
}

void RollbackController::Leave() {
  if (localDeclaredEnd_ || state_ != RollbackState::Running) return;
  localDeclaredEnd_ = localEnd_;
}

void RollbackController::SendInputs() {
  Inputs p;
  p.match = config_.match;
  p.seq = sendSeq_++;
  p.heard = heard_;
  p.heardTop = heardTop_;
  p.received = remoteEnd_;
  // From the first the peer lacks: it takes only keys that follow its own.
  p.first = std::min(peerHas_, localEnd_);
  const std::uint32_t n = std::min<std::uint32_t>(localEnd_ - p.first, kMaxInputsPerPacket);
  for (std::uint32_t i = 0; i < n; ++i) p.keys.push_back(localKeys_[(p.first + i) % kRecordRing]);
  p.frame = next_;
  const std::int32_t remoteNow = static_cast<std::int32_t>(remoteFrame_) +
                                 static_cast<std::int32_t>((stats_.rttMs / 2 + kFrameMs / 2) / kFrameMs);
  p.advantage = static_cast<std::int8_t>(std::clamp(static_cast<std::int32_t>(next_) - remoteNow, -100, 100));
  if (final_ > 0) p.check = Inputs::Check{final_ - 1, Rec(final_ - 1).hash};
  if (localDeclaredEnd_) p.end = *localDeclaredEnd_;
  if (desync_) p.desync = Inputs::Desync{desync_->frame, desync_->localHash, desync_->remoteHash};
  Send(p);
}

void RollbackController::Send(const Packet& p) {
  const std::vector<std::uint8_t> bytes = EncodePacket(p);
  link_.Send(bytes.data(), bytes.size());
  stats_.bytesSent += bytes.size();
  ++stats_.packetsSent;
}

}  // namespace hk::net
