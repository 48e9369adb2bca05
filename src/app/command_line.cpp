#include "app/command_line.h"

#include <string_view>

#include "app/settings.h"
#include "net/enet_session.h"
#include "runtime/utf8.h"

namespace hk {

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine c;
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
        c.error = "после --data нужна папка с данными игры";
        return c;
      }
      c.dataDir = argv[++i];
    } else if (arg.substr(0, 7) == "--data=") {
      c.dataDir = std::string(arg.substr(7));
      if (c.dataDir.empty()) {
        c.error = "после --data нужна папка с данными игры";
        return c;
      }
    } else if (arg == "--computer") {
      std::string why;
      const auto choice = i + 1 < argc ? ai::ParseComputerChoice(argv[i + 1], why) : std::nullopt;
      if (!choice) {
        c.error = i + 1 < argc ? "после --computer нужен ИГРОК[:УРОВЕНЬ]: игрок 1 или 2, уровень easy, normal "
                                 "или hard, а не «" + Printable(argv[i + 1]) + "»"
                               : "после --computer нужен ИГРОК[:УРОВЕНЬ]";
        return c;
      }
      ++i;
      c.computers.push_back(*choice);
    } else if (arg == "--replay") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0' || !c.replayFile.empty()) {
        c.error = "после --replay нужен один ФАЙЛ";
        return c;
      }
      c.replayFile = argv[++i];
    } else if (arg == "--host") {
      c.host = true;
      // The port is optional: a number after --host is it.
      if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') {
        std::string host;
        if (!net::EnetSession::ParseAddress(std::string("x:") + argv[++i], host, c.port)) {
          c.error = "--host: порт от 1 до 65535";
          return c;
        }
      }
    } else if (arg == "--server") {
      std::string host;
      std::uint16_t port = 0;
      if (i + 1 >= argc || !PlausibleAddress(argv[i + 1]) ||
          !net::EnetSession::ParseAddress(argv[i + 1], host, port)) {
        c.error = "после --server нужен адрес сервера комнат: АДРЕС[:ПОРТ]";
        return c;
      }
      c.server = argv[++i];
    } else if (arg == "--join") {
      if (i + 1 >= argc || !net::EnetSession::ParseAddress(argv[i + 1], c.joinAddress, c.port)) {
        c.error = "после --join нужен адрес: АДРЕС[:ПОРТ]";
        return c;
      }
      ++i;
      c.join = true;
    } else {
      c.error = "неизвестный параметр «" + Printable(arg) + "»";
      return c;
    }
  }
  if (!c.replayFile.empty() && !c.computers.empty()) c.error = "--replay проигрывает записанный матч, без --computer";
  if (c.host && c.join) c.error = "--host и --join вместе нельзя";
  if ((c.host || c.join) && !c.replayFile.empty()) c.error = "--replay проигрывает записанный матч, не по сети";
  return c;
}

std::string UsageLine() {
  return "Использование: hoverkin [--data ПАПКА] [--classic | --modern] [--computer ИГРОК[:УРОВЕНЬ]]... "
         "[--replay ФАЙЛ] [--host [ПОРТ] | --join АДРЕС[:ПОРТ]] [--server АДРЕС[:ПОРТ]] [--help] [--version]\n";
}

std::string UsageText() {
  return UsageLine() +
         "Дуэль вертолётов для двух игроков на одной клавиатуре.\n"
         "\n"
         "  --data ПАПКА  папка с данными игры (Maps, Models, Data, Sound, Music);\n"
         "                без него игра берёт текущую папку\n"
         "  --classic     классический вид игры, без паузы, экрана победителя\n"
         "                и чистого звука\n"
         "  --modern      все удобства (так и без параметров)\n"
         "  --computer ИГРОК[:УРОВЕНЬ]\n"
         "                за игрока (1 или 2) летает компьютер; УРОВЕНЬ easy,\n"
         "                normal (так и без него) или hard; на этот запуск\n"
         "                вместо выбора в настройках (Играет, Уровень)\n"
         "  --replay ФАЙЛ проиграть записанный матч\n"
         "  --host [ПОРТ] игра по сети: ждать второго игрока (порт 7641, если не указан)\n"
         "  --join АДРЕС[:ПОРТ]\n"
         "                игра по сети: присоединиться к игре на АДРЕС\n"
         "  --server АДРЕС[:ПОРТ]\n"
         "                сервер комнат для игры по коду (порт 7642, если не указан);\n"
         "                на этот запуск вместо [online] server в settings.ini\n"
         "  -h, --help    эта справка\n"
         "  --version     версия игры\n"
         "\n"
         "Из папки сборки: cd build/game && ../src/hoverkin\n";
}

}  // namespace hk
