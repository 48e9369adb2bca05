// The seat a joining game holds in a host's session, kept on disk while the
// session lasts, so that the same player's game, closed by a crash or killed
// and started again, can take its place in the match with it. One small file
// per address in the cache folder's "seats"; a session that ends removes its
// own.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace hk {

// $XDG_CACHE_HOME/hoverkin/seats or ~/.cache/hoverkin/seats (empty: neither).
std::filesystem::path SeatFolder();
// The token kept for "HOST:PORT" (0: none, or the file is not one of ours).
std::uint64_t KeptSeat(const std::filesystem::path& folder, const std::string& address);
// Keeps `seat` for the address (the folder holds at most kMaxKeptSeats; the
// oldest go). False when it could not be written.
inline constexpr std::size_t kMaxKeptSeats = 16;
bool KeepSeat(const std::filesystem::path& folder, const std::string& address, std::uint64_t seat);
void ForgetSeat(const std::filesystem::path& folder, const std::string& address);

}  // namespace hk
