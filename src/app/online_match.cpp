// The window's online match: set-up, start, frames, the end, a desync, a
// lost connection.
#include "app/online_match.h"

#include <cstdio>

#include "app/application.h"
#include "app/online_content.h"
#include "app/online_seat.h"
#include "app/replay_files.h"
#include "app/startup_messages.h"
#include "runtime/file_path.h"

namespace hk {
namespace {

// After a desync, how long the other peer is given to hear of it.
constexpr std::uint32_t kDesyncLingerMs = 1000;
// After a match, how long the other peer may still need our last keys.
constexpr std::uint32_t kAfterMatchMs = 3000;
// Chunks of content the host sends per pass at most: it never stops for a
// transfer, and 64 KiB a pass keeps up with the joiner's window.
constexpr std::size_t kChunksPerPass = 64;

std::string HashHex(std::uint64_t hash) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The names of the window's match files, as the content set is made of them.
MatchNames NamesOf(const TfrmDD& form) {
  return MatchNames{form.MatchDir(), form.MapName, form.LeftModelName, form.RightModelName};
}

}  // namespace

OnlineMatch::OnlineMatch(TfrmDD& form, net::EnetSession& session, bool hosting,
                         std::function<std::uint32_t()> clock, std::string recordFile)
    : form_(form), session_(session), hosting_(hosting), clock_(std::move(clock)), recordFile_(std::move(recordFile)) {
  now_ = clock_();
}

OnlineMatch::~OnlineMatch() {
  if (form_.online == this) form_.online = nullptr;
  // The session is over: its seat is nobody's to take again.
  if (keptSeat_ != 0) ForgetSeat(seatFolder, seatAddress);
}

bool OnlineMatch::InMatch() const {
  return awaitingReady_ || awaitingStart_ || receiver_ || (controller_ && running_);
}

bool OnlineMatch::MayStartMatch() {
  // Once the session is over the game plays on by itself.
  const net::SessionStatus s = session_.Status();
  if (loadingForHost_) return true;
  if (status_ != 0 || s == net::SessionStatus::Lost || s == net::SessionStatus::Left ||
      s == net::SessionStatus::Refused)
    return true;
  return hosting_ && s == net::SessionStatus::Connected && !InMatch();
}

bool OnlineMatch::KeyDown(std::uint16_t key) {
  if (!InMatch()) return false;
  // Escape leaves the match (on both, at an agreed frame); no other key
  // event reaches a match both peers must play alike (cheats, pause).
  if (key == VK_ESCAPE && controller_) controller_->Leave();
  return true;
}

void OnlineMatch::FrameConfirmed(std::uint32_t, const FrameInput& input, const FrameResult& result,
                                 std::uint64_t hash) {
  if (hosting_) played_.push_back({input.keys[0], input.keys[1]});
  form_.RecordOnlineFrame(input, result, hash);
}

void OnlineMatch::Service() {
  now_ = clock_();
  session_.Service(now_);
  if (!hosting_ && !seatAddress.empty() && session_.Status() == net::SessionStatus::Connected &&
      session_.Seat() != keptSeat_) {
    keptSeat_ = session_.Seat();
    KeepSeat(seatFolder, seatAddress, keptSeat_);
  }
  if (session_.Rejoins() != rejoinsSeen_) {
    rejoinsSeen_ = session_.Rejoins();
    Rejoin();
  }
  net::Packet message;
  while (session_.NextMessage(message)) Handle(message);
  if (server_) server_->Pump([this](const net::Packet& p) { session_.SendMessage(p); }, kChunksPerPass);
  if (receiver_ && status_ == 0) ReceiveContent();
  switch (session_.Status()) {
    case net::SessionStatus::Lost:
      if (status_ == 0) StopLost();
      break;
    case net::SessionStatus::Refused:
      // Refused while the host's set waits to start: its match loaded
      // otherwise here (the host says so).
      if (awaitingStart_) DropFailedSet();
      if (status_ == 0) Stop(5, session_.Message());
      break;
    case net::SessionStatus::Left:
      // The host closed the game before its files were all here: what came
      // is dropped, and this session is over.
      if (receiver_ && status_ == 0) {
        StopLost();
        break;
      }
      // The other player closed the game: a match running ends here.
      if (InMatch()) {
        message_ = session_.Message();
        EndMatch();
      }
      break;
    default:
      break;
  }
}

bool OnlineMatch::Idle() {
  Service();
  if (hosting_ && status_ == 0 && form_.InGame && !InMatch() && session_.Status() == net::SessionStatus::Connected)
    SetUpHostsMatch();
  if (controller_ && !InMatch()) {
    // After the match: the other peer may still lack our last keys, or not
    // have heard of a desync.
    if (now_ - endedAt_ < kAfterMatchMs && controller_->State() != net::RollbackState::Lost)
      controller_->Advance(now_, 0);
    if (status_ == 6) {
      desyncHeard_ = controller_->PeerKnowsDesync();
      ReportDesync();
    }
    return false;
  }
  if (!InMatch()) return false;
  if (controller_ && static_cast<std::int32_t>(now_ - nextFrameAt_) >= 0) {
    // One frame time per 31 ms of the clock, however often passes come.
    nextFrameAt_ += net::kFrameMs;
    if (static_cast<std::int32_t>(now_ - nextFrameAt_) > static_cast<std::int32_t>(4 * net::kFrameMs))
      nextFrameAt_ = now_;
    const std::uint32_t flips = form_.FlipCount;
    controller_->Advance(now_, LocalKeys());
    if (form_.FlipCount != flips) form_.LastFrameTick = form_.GetTickCount();
    Check();
  } else if (controller_) {
    controller_->Poll(now_);
    Check();
  }
  return true;
}

std::uint8_t OnlinePlayerKeys(const std::array<std::uint8_t, 256>& state, const std::array<KeySet, 2>& keySets) {
  std::uint8_t keys = 0;
  for (const KeySet& codes : keySets)
    for (int bit = 0; bit < 7; ++bit)
      if (state[codes[static_cast<std::size_t>(bit)]] == kKeyDown) keys = static_cast<std::uint8_t>(keys | 1u << bit);
  return keys;
}

std::uint8_t OnlineMatch::LocalKeys() {
  std::array<std::uint8_t, 256> state{};
  if (form_.KeyboardDevice) form_.KeyboardDevice->GetDeviceState(256, state.data());
  return OnlinePlayerKeys(state, form_.settings.keys);
}

// The host's menu has just loaded a match: the joiner loads the same, once
// it has the files.
void OnlineMatch::SetUpHostsMatch() {
  // The last match's controller (ended) goes: run or told to leave while
  // this one is set up, it would end this one at once.
  controller_.reset();
  std::string error;
  auto files = MatchContent(NamesOf(form_), error);
  if (!files) return Stop(5, "the match's files cannot be sent: " + error);
  net::Setup setup;
  setup.match = ++match_;
  setup.firstTick = form_.GetTickCount() + net::kFrameMs;
  setup.mapName = form_.MapName;
  setup.leftModel = form_.LeftModelName;
  setup.rightModel = form_.RightModelName;
  if (!net::PlainName(setup.mapName) || !net::PlainName(setup.leftModel) || !net::PlainName(setup.rightModel))
    return Stop(5, "the map or model names cannot be sent");
  for (const auto& [name, bytes] : *files)
    if (!net::ContentCache::CheckName(name, error)) return Stop(5, "the match's files cannot be sent: " + error);
  server_ = std::make_unique<net::ContentServer>(setup.match, std::move(*files));
  server_->Announce(setup);
  setup_ = setup;
  loadHash_ = form_.StateHash();
  awaitingReady_ = true;
  contentStart_ = now_;
  session_.SendMessage(setup);
  for (const net::ContentOffer& offer : server_->Offers()) session_.SendMessage(offer);
}

net::ContentCache* OnlineMatch::Cache(std::string& error) {
  if (cache_) return cache_.get();
  const std::filesystem::path root = net::ContentCache::DefaultRoot(error);
  if (root.empty() || !net::ContentCache::RootOutsideGame(root, form_.GameDir, error)) return nullptr;
  cache_ = std::make_unique<net::ContentCache>(root);
  return cache_.get();
}

// The other game fell silent and a game took its place (the same player's,
// restarted): it is set up with the match as it was, and sent the keys of
// every final frame once it has loaded it.
void OnlineMatch::Rejoin() {
  if (!hosting_ || !controller_ || !running_ || controller_->State() != net::RollbackState::Running) return;
  std::string error;
  auto files = MatchContent(NamesOf(form_), error);
  if (!files) return Stop(5, "the match's files cannot be sent: " + error);
  server_ = std::make_unique<net::ContentServer>(setup_.match, std::move(*files));
  net::Setup setup = setup_;
  server_->Announce(setup);
  rejoining_ = true;
  controller_->Heard(now_);
  session_.SendMessage(setup);
  for (const net::ContentOffer& offer : server_->Offers()) session_.SendMessage(offer);
  std::fprintf(stderr, "%s: match %u: the other player joins again\n", kApplicationTitle, setup_.match);
}

void OnlineMatch::SendHistory() {
  const std::uint32_t frames = controller_->FinalFrames();
  for (std::uint32_t first = 0; first < frames; first += net::kMaxHistoryFrames) {
    net::History h;
    h.match = setup_.match;
    h.first = first;
    for (std::uint32_t f = first; f < frames && f < first + net::kMaxHistoryFrames; ++f) {
      h.keys.push_back(played_[f][0]);
      h.keys.push_back(played_[f][1]);
    }
    session_.SendMessage(h);
  }
  session_.SendMessage(net::Start{setup_.match});
  controller_->PeerRejoined(now_);
  rejoining_ = false;
  server_.reset();
}

// The joiner's side of the set-up: requests out, then the match loaded once
// every file is here, or the session ended when the host's files are refused.
void OnlineMatch::ReceiveContent() {
  receiver_->Pump(now_, [this](const net::Packet& p) { session_.SendMessage(p); });
  switch (receiver_->state()) {
    case net::ContentReceiver::State::Failed: {
      const std::string why = receiver_->Error();
      receiver_.reset();
      session_.SendMessage(net::Leave{net::LeaveReason::Refused, "the match's files were refused"});
      return Stop(5, "the host's files are refused: " + why);
    }
    case net::ContentReceiver::State::Done:
      return LoadHostsMatch();
    default:
      return;
  }
}

void OnlineMatch::LoadHostsMatch() {
  const auto source = receiver_->From();
  const std::string folder = receiver_->Folder().string();
  if (source == net::ContentReceiver::Source::Transfer)
    std::fprintf(stderr, "%s: match %u: received %zu files, %llu bytes in %u ms, into %s\n", kApplicationTitle,
                 setup_.match, receiver_->FilesReceived(), static_cast<unsigned long long>(receiver_->BytesReceived()),
                 now_ - contentStart_, folder.c_str());
  else if (source == net::ContentReceiver::Source::Cache)
    std::fprintf(stderr, "%s: match %u: its files from the cache, %s\n", kApplicationTitle, setup_.match,
                 folder.c_str());
  receiver_.reset();
  setFolder_.clear();
  if (source != net::ContentReceiver::Source::GameFolder) setFolder_ = folder;
  // The host's map and models for this match only: the player's own choice
  // comes back when it ends.
  if (!ownChoice_) ownChoice_ = OwnChoice{form_.MapName, form_.LeftModelName, form_.RightModelName};
  form_.MapName = setup_.mapName;
  form_.LeftModelName = setup_.leftModel;
  form_.RightModelName = setup_.rightModel;
  form_.UseContentDir(source == net::ContentReceiver::Source::GameFolder ? std::string() : folder);
  // The joiner's match is started here, by the host's word.
  awaitingStart_ = true;
  loadingForHost_ = true;
  RunHandler(form_, [&] { form_.StartMatch(); });
  loadingForHost_ = false;
  if (!form_.InGame) {
    awaitingStart_ = false;
    DropFailedSet();
    RestoreOwnChoice();
    session_.SendMessage(net::Leave{net::LeaveReason::Refused, "the match did not load"});
    return Stop(5, "the host's match does not load here");
  }
  session_.SendMessage(net::Ready{setup_.match, form_.StateHash()});
}

void OnlineMatch::RestoreOwnChoice() {
  if (!ownChoice_) return;
  form_.MapName = ownChoice_->map;
  form_.LeftModelName = ownChoice_->left;
  form_.RightModelName = ownChoice_->right;
  form_.UseContentDir({});
  ownChoice_.reset();
}

void OnlineMatch::Handle(const net::Packet& message) {
  if (const auto* setup = std::get_if<net::Setup>(&message)) {
    if (hosting_ || InMatch() || status_ != 0) return;
    controller_.reset();
    setup_ = *setup;
    history_.clear();
    contentStart_ = now_;
    receiver_ = std::make_unique<net::ContentReceiver>(
        *setup, [this](const net::ContentFile& f) { return FileIn(form_.GameDir, f); },
        [this](std::string& error) { return Cache(error); });
  } else if (const auto* offer = std::get_if<net::ContentOffer>(&message)) {
    if (receiver_) receiver_->Offer(*offer, now_);
  } else if (const auto* chunk = std::get_if<net::ContentChunk>(&message)) {
    if (receiver_) receiver_->Chunk(*chunk, now_);
  } else if (const auto* request = std::get_if<net::ContentRequest>(&message)) {
    if (server_) server_->Request(*request, now_);
  } else if (const auto* history = std::get_if<net::History>(&message)) {
    // A match joined again: its frames so far, in order, before Start.
    constexpr std::size_t kMaxHistory = 1u << 22;  // frames: 36 hours of play
    if (hosting_ || !awaitingStart_ || history->match != setup_.match || history->first != history_.size() ||
        history_.size() + history->keys.size() / 2 > kMaxHistory)
      return;
    for (std::size_t i = 0; i + 1 < history->keys.size(); i += 2)
      history_.push_back({history->keys[i], history->keys[i + 1]});
  } else if (const auto* ready = std::get_if<net::Ready>(&message)) {
    if (hosting_ && rejoining_ && controller_ && ready->match == setup_.match) {
      if (ready->loadHash != loadHash_) {
        session_.SendMessage(net::Leave{net::LeaveReason::Refused, "the loaded matches differ"});
        return Stop(5, "the loaded matches differ (pictures of other sizes?)");
      }
      return SendHistory();
    }
    if (!hosting_ || !awaitingReady_ || ready->match != setup_.match) return;
    if (ready->loadHash != loadHash_) {
      session_.SendMessage(net::Leave{net::LeaveReason::Refused, "the loaded matches differ"});
      return Stop(5, "the loaded matches differ (pictures of other sizes?)");
    }
    session_.SendMessage(net::Start{setup_.match});
    awaitingReady_ = false;
    if (server_ && server_->BytesSent() > 0)
      std::fprintf(stderr, "%s: match %u: sent %llu bytes of its files in %u ms\n", kApplicationTitle, setup_.match,
                   static_cast<unsigned long long>(server_->BytesSent()), now_ - contentStart_);
    server_.reset();
    // Half a round trip later, when the joiner hears of it.
    Begin(1, now_ + session_.RoundTripMs() / 2);
  } else if (const auto* start = std::get_if<net::Start>(&message)) {
    if (hosting_ || !awaitingStart_ || start->match != setup_.match) return;
    awaitingStart_ = false;
    setFolder_.clear();
    Begin(2, now_);
  }
}

void OnlineMatch::Begin(int localPlayer, std::uint32_t at) {
  net::RollbackConfig config;
  config.localPlayer = localPlayer;
  config.match = setup_.match;
  config.firstTick = setup_.firstTick;
  config.inputDelay = net::InputDelayFor(session_.RoundTripMs());
  config.silenceMs = session_.SilenceLimit();
  controller_ = std::make_unique<net::RollbackController>(*this, session_, config, now_);
  played_.clear();
  if (!history_.empty()) {
    const std::uint32_t start = clock_();
    controller_->ResumeAt(history_);
    std::fprintf(stderr, "%s: match %u: joined again at frame %zu (played again in %u ms)\n", kApplicationTitle,
                 setup_.match, history_.size(), clock_() - start);
    history_.clear();
  }
  running_ = true;
  nextFrameAt_ = at;
}

// After a frame time: the match's end, a desync, a lost connection.
void OnlineMatch::Check() {
  switch (controller_->State()) {
    case net::RollbackState::Running:
      break;
    case net::RollbackState::Ended:
      EndMatch();
      break;
    case net::RollbackState::Desynced:
      // The replay keeps the match as both peers agreed on it: up to the
      // last frame whose state hash the other peer confirmed.
      form_.CutRecording(static_cast<std::size_t>(controller_->AgreedFrame() + 1), controller_->AgreedHash());
      EndMatch();
      status_ = 6;
      desyncAt_ = now_;
      desyncHeard_ = controller_->PeerKnowsDesync();
      ReportDesync();
      break;
    case net::RollbackState::Lost:
      StopLost();
      break;
  }
}

// The report names the earliest frame either peer found and both peers' own
// hashes of it; the other peer's word may still move it to an earlier frame,
// and then it is written again.
void OnlineMatch::ReportDesync() {
  if (!controller_ || !controller_->Desync()) return;
  const net::DesyncInfo d = *controller_->Desync();
  if (reported_ && reported_->frame == d.frame && reported_->localHash == d.localHash &&
      reported_->remoteHash == d.remoteHash)
    return;
  reported_ = d;
  const std::string report = "desync at frame " + std::to_string(d.frame) + ": this peer's state hash " +
                             HashHex(d.localHash) + ", the other peer's " + HashHex(d.remoteHash);
  if (!recordFile_.empty()) {
    const std::string text = report + "\n";
    WriteFileAtomically(recordFile_ + ".desync.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  message_ = report;
}

void OnlineMatch::EndMatch() {
  running_ = false;
  endedAt_ = now_;
  awaitingReady_ = awaitingStart_ = false;
  server_.reset();
  receiver_.reset();
  form_.EndRecording();
  if (form_.InGame) RunHandler(form_, [&] { form_.EnterMenu(); });
  RestoreOwnChoice();
}

// A set whose match did not load here, or loaded otherwise than on the host,
// is not kept for another session.
void OnlineMatch::DropFailedSet() {
  if (!setFolder_.empty() && cache_) cache_->RemoveSet(setFolder_);
  setFolder_.clear();
}

// The connection went: said in the player's language, as the runner prints
// it too.
void OnlineMatch::StopLost() {
  if (status_ != 0) return;
  Stop(5, std::string(Say(form_.Lang(), Txt::OnlineLost)));
  lost_ = true;
}

void OnlineMatch::Stop(int status, const std::string& why) {
  if (status_ != 0) return;
  if (InMatch()) EndMatch();
  // A transfer cut short leaves nothing in the cache.
  server_.reset();
  receiver_.reset();
  RestoreOwnChoice();
  status_ = status;
  message_ = why;
  // The other reasons are English for the runner's readers; the player
  // reads them in the game's language.
  if (showErrors)
    form_.platform.ShowErrorBox(kApplicationTitle, form_.presentation.modern ? LocalMessage(why, form_.Lang()) : why);
}

bool OnlineMatch::DesyncSettled() const { return desyncHeard_ || clock_() - desyncAt_ >= kDesyncLingerMs; }

net::RollbackStats OnlineMatch::Stats() const {
  net::RollbackStats s;
  if (controller_) s = controller_->Stats();
  if (!controller_) s.rttMs = session_.RoundTripMs();
  return s;
}

std::uint32_t OnlineMatch::RoundTripMs() const { return controller_ ? controller_->Stats().rttMs : session_.RoundTripMs(); }

int OnlineMatch::InputDelay() const { return controller_ ? controller_->Stats().inputDelay : 0; }

}  // namespace hk
