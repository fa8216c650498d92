// orvex-flex-preview: renders a flex ad's markup offscreen, in virtual time, and prints what the
// client would report for taps on it. For people who design flex ads.
//
//   orvex-flex-preview MARKUP.json [--size WxH] [--scale N] [--time SECONDS] [--png OUT.png]
//                      [--tap X,Y,SECONDS]... [--swipe X1,Y1,X2,Y2,SECONDS[,DURATION]]...
//                      [--page-records] [--base URL]
//
// Exit 0 when the ad loaded; 1 with "error: DOMAIN CODE" when it failed to load; 2 with the usage
// for bad arguments or an unreadable file.

#include "tools/flexpreview/FlexPreview.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUsage
    = "usage: orvex-flex-preview MARKUP.json [--size WxH] [--scale N] [--time SECONDS] [--png OUT.png]\n"
      "                          [--tap X,Y,SECONDS]... [--swipe X1,Y1,X2,Y2,SECONDS[,DURATION]]...\n"
      "                          [--page-records] [--base URL] [--help] [--version]\n"
      "\n"
      "Loads a flex ad's markup as the ad client does (assets over HTTP), draws it at its first render,\n"
      "moves virtual time to each tap and to --time, and writes the picture of that moment.\n"
      "\n"
      "  --size WxH          size of the ad in points (default 320x48)\n"
      "  --scale N           pixels per point of the picture (default 1)\n"
      "  --time SECONDS      moment of the picture, after the first render (default 0)\n"
      "  --png OUT.png       where to write the picture\n"
      "  --tap X,Y,SECONDS   a finger down and up at point X,Y of the ad at that moment; may repeat.\n"
      "                      Each click prints one line: click JSON, the data the client would post.\n"
      "  --swipe X1,Y1,X2,Y2,SECONDS[,DURATION]\n"
      "                      a finger down at X1,Y1 at that moment, moving to X2,Y2 over DURATION\n"
      "                      seconds (default 0.2) and lifting there; may repeat\n"
      "  --page-records      at the end, prints the page changes of the paged views as one line:\n"
      "                      pages JSON (UI tag to list of \"PAGE,SECONDS\")\n"
      "  --base URL          replaces {base} in the markup (the local ad network's address)\n"
      "\n"
      "A file holding a whole ad answer is read for its \"markup\".\n"
      "Exit status: 0 loaded, 1 failed to load (\"error: DOMAIN CODE\"), 2 bad arguments or file.\n";

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return flexpreview::kExitLoaded;
        }
        if (argument == "--version") {
            std::cout << "orvex-flex-preview " ORVEX_PROJECT_VERSION "\n";
            return flexpreview::kExitLoaded;
        }
    }
    auto options = flexpreview::parseArguments(arguments);
    if (options.isError()) {
        std::cerr << "orvex-flex-preview: " << options.error().message << '\n' << kUsage;
        return flexpreview::kExitUsage;
    }
    return flexpreview::run(options.value());
}
