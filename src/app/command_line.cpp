/*
 * Turns the program's arguments into a CommandLine in one pass from left to right, with an
 * option's value taken from the argument after it where one is needed. The first bad argument puts
 * a message into error and returns at once, leaving later arguments unread, so a caller has to
 * look at error before using the other fields. Combinations that exclude each other are checked
 * after the loop, when the order of the options no longer matters.
 */
#include "app/command_line.h"

#include <string_view>

#include "app/settings.h"
#include "net/enet_session.h"
#include "runtime/utf8.h"

namespace hk {

CommandLine ParseCommandLine(int argc, const char* const* argv, Language language) {
  CommandLine c;
  auto say = [language](Txt id) { return std::string(Say(language, id)); };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      c.help = true;
    } else if (arg == "--version") {
      c.version = true;
    } else if (arg == "--classic") {
      c.modern = false;
    } else if (arg == "--modern") {
      c.modern = true;
    } else if (arg == "--data") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        c.error = say(Txt::CmdDataNeedsFolder);
        return c;
      }
      c.dataDir = argv[++i];
    } else if (arg.substr(0, 7) == "--data=") {
      c.dataDir = std::string(arg.substr(7));
      if (c.dataDir.empty()) {
        c.error = say(Txt::CmdDataNeedsFolder);
        return c;
      }
    } else if (arg == "--computer") {
      std::string why;
      // The reason in why is dropped; the message quotes the argument instead.
      const auto choice = i + 1 < argc ? ai::ParseComputerChoice(argv[i + 1], why) : std::nullopt;
      if (!choice) {
        c.error = i + 1 < argc ? Say(language, Txt::CmdComputerBad, {Printable(argv[i + 1])}) : say(Txt::CmdComputerNeeds);
        return c;
      }
      ++i;
      c.computers.push_back(*choice);
    } else if (arg == "--replay") {
      // A second --replay is refused with the same message, whereas a second --data replaces the
      // first.
      if (i + 1 >= argc || argv[i + 1][0] == '\0' || !c.replayFile.empty()) {
        c.error = say(Txt::CmdReplayNeedsFile);
        return c;
      }
      c.replayFile = argv[++i];
    } else if (arg == "--host") {
      c.host = true;
      // The port is optional: a number after --host is it.
      if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') {
        // A made-up host lets the address parser check a bare port: 9000 is read as x:9000 and the
        // host part is thrown away.
        std::string host;
        if (!net::EnetSession::ParseAddress(std::string("x:") + argv[++i], host, c.port)) {
          c.error = say(Txt::CmdHostPort);
          return c;
        }
      }
    } else if (arg == "--server") {
      // Parsed only as a check; the text itself is kept as given.
      std::string host;
      std::uint16_t port = 0;
      if (i + 1 >= argc || !PlausibleAddress(argv[i + 1]) ||
          !net::EnetSession::ParseAddress(argv[i + 1], host, port)) {
        c.error = say(Txt::CmdServerNeeds);
        return c;
      }
      c.server = argv[++i];
    } else if (arg == "--join") {
      if (i + 1 >= argc || !net::EnetSession::ParseAddress(argv[i + 1], c.joinAddress, c.port)) {
        c.error = say(Txt::CmdJoinNeeds);
        return c;
      }
      ++i;
      c.join = true;
    } else {
      c.error = Say(language, Txt::CmdUnknown, {Printable(arg)});
      return c;
    }
  }
  // Later checks overwrite earlier ones: with --replay, --host and --join together, the replay
  // message is the one left in error.
  if (!c.replayFile.empty() && !c.computers.empty()) c.error = say(Txt::CmdReplayNoComputer);
  if (c.host && c.join) c.error = say(Txt::CmdHostAndJoin);
  if ((c.host || c.join) && !c.replayFile.empty()) c.error = say(Txt::CmdReplayNotOnline);
  return c;
}

std::string UsageLine(Language language) { return std::string(Say(language, Txt::CmdUsageLine)); }

std::string UsageText(Language language) { return UsageLine(language) + std::string(Say(language, Txt::CmdUsage)); }

}  // namespace hk
