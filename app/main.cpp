// Lipmeter: the kiss test with its Orvex banner, in a GTK window.

#include "ads/core/OrvexServerSettings.h"
#include "app/LipmeterAppDelegate.h"
#include "app/LipmeterDemo.h"
#include "platform/base/ApplicationId.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/net/URLSession.h"
#include "platform/ui/Application.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Printed to stdout for --help, and to stderr after any option that fails to parse.
constexpr const char* kUsage = "usage: lipmeter [--scale N] [--ad-server URL] [--demo DIR] [--help] [--version]\n"
                               "  --scale N        show the 320 x 480 screen N times larger (1 to 4, default 2)\n"
                               "  --ad-server URL  base address of the ad network (also via ORVEX_AD_SERVER)\n"
                               "  --demo DIR       walk through a session by itself, saving screenshots in DIR\n"
                               "  --help           print this and exit\n"
                               "  --version        print the version and exit\n";

// Defaults hold when a flag is absent: scale 2, and no ad server or demo folder, which leaves the
// server settings untouched and runs no demo.
struct Options {
    int scale {2};
    std::optional<std::string> adServer;
    std::optional<std::string> demoDirectory;
};

// Walks argv from index 1, and a later copy of a flag overwrites an earlier one. Any unknown flag,
// missing or empty value, or unparsable scale returns nullopt. --help and --version end the
// process with status 0 right here.
std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        // Consumes the next argument by advancing i, so the loop skips the value; at the end of
        // argv it returns nullptr without advancing, so "lipmeter --scale" reports the scale
        // error.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (flag == "--help" || flag == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (flag == "--version") {
            std::puts("lipmeter " ORVEX_PROJECT_VERSION);
            std::exit(0);
        } else if (flag == "--scale") {
            const char* text = value();
            // A missing value is treated like one that parseScale rejects.
            auto scale = text ? platform::GtkHost::parseScale(text) : std::nullopt;
            if (!scale) {
                std::fprintf(stderr, "lipmeter: --scale needs a whole number from 1 to %d\n",
                             platform::GtkHost::maximumScale);
                return std::nullopt;
            }
            options.scale = *scale;
        } else if (flag == "--ad-server") {
            const char* text = value();
            if (!text || !*text) {
                std::fputs("lipmeter: --ad-server needs an address such as http://127.0.0.1:8080\n", stderr);
                return std::nullopt;
            }
            options.adServer = text;
        } else if (flag == "--demo") {
            const char* text = value();
            if (!text || !*text) {
                std::fputs("lipmeter: --demo needs a folder for the screenshots\n", stderr);
                return std::nullopt;
            }
            options.demoDirectory = text;
        } else {
            std::fprintf(stderr, "lipmeter: unknown option '%s'\n", argv[i]);
            return std::nullopt;
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    auto options = parseOptions(argc, argv);
    // A bad command line exits with status 2 after the usage text, before any window is made.
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    platform::setApplicationId(lipmeter::LipmeterAppDelegate::kApplicationId);
    // The one address serves as the base for both the ad server and the media server.
    if (options->adServer) {
        orvex::OrvexServerSettings::setAdServerBaseURL(*options->adServer);
        orvex::OrvexServerSettings::setMediaServerBaseURL(*options->adServer);
    }

    platform::GtkHost host({.scale = options->scale, .applicationId = "net.orvex.Lipmeter", .title = "Lipmeter"});
    auto app = lipmeter::LipmeterAppDelegate::loadInterface();
    platform::Application::sharedApplication().setDelegate(app);

    // The demo exists only with --demo; it is started from the callback handed to host.run, and it
    // needs the host and the delegate made above.
    std::unique_ptr<lipmeter::LipmeterDemo> demo;
    if (options->demoDirectory)
        demo = std::make_unique<lipmeter::LipmeterDemo>(host, app, *options->demoDirectory);
    const int status = host.run([&] {
        if (demo)
            demo->start();
    });
    // Keep what the HTTP cache learned for the next launch.
    platform::URLSession::shared().saveCache();
    // With a demo, its own exit status replaces the status returned by the host.
    return demo ? demo->exitStatus() : status;
}
