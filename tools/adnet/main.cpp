// orvex-adnet: the local Orvex ad network.

#include "platform/base/GLibPtr.h"
#include "platform/base/RunLoop.h"
#include "tools/adnet/Catalog.h"
#include "tools/adnet/Options.h"
#include "tools/adnet/PictureStore.h"
#include "tools/adnet/RequestLog.h"
#include "tools/adnet/Resources.h"
#include "tools/adnet/Server.h"
#include "tools/adnet/WordList.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// Bad options, an unreadable or malformed catalog and an unopenable log file exit with 2; only a
// failure to listen exits with 1.
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

int fail(int code, const std::string& message)
{
    std::fprintf(stderr, "orvex-adnet: %s\n", message.c_str());
    return code;
}

// Reads the whole file into a string; on failure the GError's domain name, code and message become
// the platform::Error.
platform::ErrorOr<std::string> readFile(const std::string& path)
{
    platform::GPtr<char> contents;
    gsize length = 0;
    platform::GPtr<GError> error;
    if (!g_file_get_contents(path.c_str(), platform::outPtr(contents), &length, platform::outPtr(error)))
        return platform::Error {g_quark_to_string(error->domain), error->code, error->message};
    return std::string(contents.get(), length);
}

// Keeping the source installed means a repeated signal only asks the loop to quit again.
gboolean quitLoop(gpointer)
{
    platform::RunLoop::main().quit();
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv)
{
    // With SIGPIPE ignored, writing to a socket the client has closed becomes a write error
    // instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> arguments(argv + 1, argv + argc);
    adnet::OptionsResult parsed = adnet::parseOptions(arguments);
    if (!parsed.options)
        return fail(kExitUsage, parsed.error);
    const adnet::Options& options = *parsed.options;
    if (options.showHelp) {
        std::fputs(adnet::usageText().c_str(), stdout);
        return 0;
    }
    if (options.showVersion) {
        std::puts("orvex-adnet " ORVEX_PROJECT_VERSION);
        return 0;
    }

    // Used only to name the catalog in error messages.
    std::string catalogName = options.catalogPath.empty() ? "the built-in catalog" : options.catalogPath;
    std::optional<std::string> catalogText;
    if (options.catalogPath.empty()) {
        catalogText = adnet::builtInFile("catalog.json");
    } else {
        auto read = readFile(options.catalogPath);
        if (read.isError())
            return fail(kExitUsage, "cannot read the catalog: " + read.error().message);
        catalogText = read.releaseValue();
    }
    std::string catalogError;
    // When the built-in catalog is absent, catalog is nullopt without calling fromText, so
    // catalogError stays empty.
    auto catalog = catalogText ? adnet::Catalog::fromText(*catalogText, catalogError) : std::nullopt;
    if (!catalog)
        return fail(kExitUsage, "bad catalog " + catalogName + ": " + catalogError);

    adnet::PictureStore pictures;
    for (const auto& [name, spec] : catalog->pictures())
        pictures.addAdPicture(name, spec);
    // Without the built-in word file the list is empty and every suggestion request finds nothing.
    adnet::WordList words(adnet::builtInFile("words.txt").value_or(""));

    adnet::RequestLog log;
    if (!options.logPath.empty()) {
        if (auto opened = log.openFile(options.logPath); opened.isError())
            return fail(kExitUsage, opened.error().message);
    }

    platform::RunLoop& loop = platform::RunLoop::main();
    adnet::Server server(*catalog, pictures, words, log);
    if (auto listening = server.listen(options.host, options.port); listening.isError())
        return fail(kExitFailure, listening.error().message);

    // The handlers are in place before anyone learns the address, so that a client that stops the
    // server right away gets a clean exit. They stay until the process ends: removing them would
    // bring back the default action, and a second signal during shutdown would then kill the
    // process instead of being ignored.
    g_unix_signal_add(SIGINT, quitLoop, nullptr);
    g_unix_signal_add(SIGTERM, quitLoop, nullptr);

    // Flushing matters when stdout is a pipe, where it is fully buffered: a parent waiting for the
    // address line sees it at once.
    std::printf("listening on %s\n", server.listeningURL().c_str());
    std::fflush(stdout);
    loop.run();
    // Reached once a signal ends the loop. Connections close and delayed answers are dropped while
    // the catalog, pictures and log they refer to still exist.
    server.shutdown();
    return 0;
}
