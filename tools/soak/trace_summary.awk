# Reads a hoverkin-sim trace line by line (it can run to gigabytes) and prints
# what a soak run is judged on, as KEY=VALUE words on one line:
#   lines, last_pass, match_starts (menu to match), game_passes, cheat_toggles,
#   wins (final "P1,P2"), error_lines, first_error, maps (NAME:passes,...).
function field(re, skip) {
  if (!match($0, re)) return ""
  return substr($0, RSTART + skip, RLENGTH - skip)
}
{
  lines++
  pass = field("\"pass\":-?[0-9]+", 7)
  inGame = index($0, "\"in_game\":true") > 0
  inMenu = index($0, "\"in_menu\":true") > 0
  cheat = index($0, "\"cheat\":true") > 0
  if (inGame && wasMenu) starts++
  if (lines > 1 && cheat != wasCheat) toggles++
  wasMenu = inMenu
  wasCheat = cheat
  if (inGame) gamePasses++
  w = field("\"wins\":\\[[0-9]+,[0-9]+\\]", 8)
  if (w != "") wins = substr(w, 1, length(w) - 1)
  m = field("\"map\":\"[^\"]*\"", 7)
  if (m != "") {
    m = substr(m, 1, length(m) - 1)
    gsub(/[ \t]/, "_", m)
    if (!(m in perMap)) order[++mapCount] = m
    perMap[m]++
  }
  if (!index($0, "\"errors\":[]")) {
    errorLines++
    if (firstError == "") {
      firstError = field("\"errors\":\\[.*\\]", 9)
      if (firstError == "") firstError = "(trace line without an errors field)"
      gsub(/[ \t]/, "_", firstError)
    }
  }
}
END {
  maps = ""
  for (i = 1; i <= mapCount; i++) maps = maps (i > 1 ? "," : "") order[i] ":" perMap[order[i]]
  printf "lines=%d last_pass=%s match_starts=%d game_passes=%d cheat_toggles=%d wins=%s error_lines=%d", \
    lines, pass == "" ? "none" : pass, starts, gamePasses, toggles, wins == "" ? "none" : wins, errorLines
  printf " maps=%s first_error=%s\n", maps == "" ? "none" : maps, firstError == "" ? "none" : firstError
}
