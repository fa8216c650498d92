// orvex-gtkdemo: the view system in a GTK window. Prints "label: TEXT" for every label text,
// "typed: TEXT" after every key and "ready ..." once the window shows; reads commands from standard
// input: "label", "screenshot FILE", "sync" (answers "synced" once all input and drawing pending
// are done), "pages" (with --flex: the page records of the ad), "quit".

#include "DemoFlexAd.h"
#include "DemoScreen.h"

#include "platform/base/GLibPtr.h"
#include "platform/base/RunLoop.h"
#include "platform/host/gtk/GtkHost.h"

#include <glib.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gtkdemo {

namespace {

constexpr const char* windowTitle = "Orvex GTK demo";
constexpr const char* applicationId = "org.orvex.GtkDemo";
// Counted from the first frame, not from program start.
constexpr double defaultScreenshotDelay = 1.0;

constexpr const char* usage = R"(Usage: orvex-gtkdemo [options]

  --scale N               show the 320 x 480 screen N times larger (1 to 4; default 1)
  --screenshot FILE       save a PNG of the screen after the delay below
  --screenshot-delay SEC  seconds after the window shows (default 1)
  --quit-after SEC        end the program after that many seconds
  --flex FILE             show the flex ad of the markup (without assets) at the bottom; prints
                          "flex LEFT Y RIGHT" (its middle row on the window) when ready and
                          "click JSON" for its clicks
  --help                  this text

Standard input takes commands, one a line: "label" prints the label, "screenshot FILE" saves a
PNG of the screen, "pages" prints "pages JSON" (the flex ad's page records), "quit" ends the
program.
)";

// Defaults apply when a flag is absent; a repeated flag overwrites the earlier value.
struct Arguments {
    int scale {1};
    std::optional<std::string> screenshot;
    double screenshotDelay {defaultScreenshotDelay};
    std::optional<double> quitAfter;
    std::optional<std::string> flexMarkup;
};

// The whole text must be a non-negative number: "1.5" gives 1.5, while "1s" fails because parsing
// stops before the end, and "-1" fails the sign check.
std::optional<double> parseSeconds(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// Parses the flags; prints what is wrong and returns nullopt on a bad one.
std::optional<Arguments> parseArguments(int argc, char** argv, bool& helpShown)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        // Takes the next argument and advances i past it, so the loop does not read the value as a
        // flag; a missing value is reported here.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) {
                std::cerr << "orvex-gtkdemo: " << flag << " needs a value\n";
                return std::nullopt;
            }
            return std::string_view(argv[++i]);
        };
        // Help also returns nullopt, so helpShown tells the caller to exit with success instead of
        // failure.
        if (flag == "--help" || flag == "-h") {
            std::cout << usage;
            helpShown = true;
            return std::nullopt;
        } else if (flag == "--scale") {
            auto text = value();
            auto scale = text ? platform::GtkHost::parseScale(*text) : std::nullopt;
            if (!scale) {
                // When the value is missing, value() has already printed the message, so only a
                // bad value gets this one.
                if (text)
                    std::cerr << "orvex-gtkdemo: --scale takes a whole number from 1 to "
                              << platform::GtkHost::maximumScale << ", not \"" << *text << "\"\n";
                return std::nullopt;
            }
            arguments.scale = *scale;
        } else if (flag == "--screenshot") {
            auto text = value();
            if (!text)
                return std::nullopt;
            arguments.screenshot = std::string(*text);
        } else if (flag == "--flex") {
            auto text = value();
            if (!text)
                return std::nullopt;
            arguments.flexMarkup = std::string(*text);
        } else if (flag == "--screenshot-delay" || flag == "--quit-after") {
            auto text = value();
            auto seconds = text ? parseSeconds(*text) : std::nullopt;
            if (!seconds) {
                if (text)
                    std::cerr << "orvex-gtkdemo: " << flag << " takes seconds, not \"" << *text << "\"\n";
                return std::nullopt;
            }
            // Both flags share the same parsing; only the field they set differs.
            if (flag == "--quit-after")
                arguments.quitAfter = *seconds;
            else
                arguments.screenshotDelay = *seconds;
        } else {
            std::cerr << "orvex-gtkdemo: unknown option \"" << flag << "\" (see --help)\n";
            return std::nullopt;
        }
    }
    return arguments;
}

void say(const std::string& line)
{
    // std::endl flushes each line, so a program reading from a pipe sees it at once.
    std::cout << line << std::endl;
}

void saveScreenshot(platform::GtkHost& host, const std::string& path)
{
    // Failures are reported on standard output as "error: MESSAGE" and do not end the program.
    if (auto written = host.writeScreenshot(path); written.isError())
        say("error: " + written.error().message);
    else
        say("screenshot: " + path);
}

// Reads command lines from standard input on the main loop.
class CommandReader {
public:
    // The channel reads file descriptor 0, standard input; hangup and error also wake the watch so
    // end of input is noticed.
    CommandReader(platform::GtkHost& host, DemoScreen& screen, const DemoFlexAd* flexAd)
        : m_host(host)
        , m_screen(screen)
        , m_flexAd(flexAd)
        , m_channel(g_io_channel_unix_new(0))
    {
        m_watch = g_io_add_watch(m_channel.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), inputReady, this);
    }

    ~CommandReader()
    {
        // m_watch is zeroed when the source removes itself, so only a live source is removed here.
        if (m_watch)
            g_source_remove(m_watch);
    }

private:
    static gboolean inputReady(GIOChannel* channel, GIOCondition, gpointer data)
    {
        auto* self = static_cast<CommandReader*>(data);
        platform::GPtr<char> line;
        GIOStatus status = g_io_channel_read_line(channel, platform::outPtr(line), nullptr, nullptr, nullptr);
        if (status != G_IO_STATUS_NORMAL) {
            // End of input: stop listening; the window stays.
            if (status == G_IO_STATUS_AGAIN)
                return G_SOURCE_CONTINUE;
            self->m_watch = 0;
            return G_SOURCE_REMOVE;
        }
        // g_strstrip trims in place, newline included, so "  label \n" becomes "label".
        std::string command = g_strstrip(line.get());
        self->run(command);
        return G_SOURCE_CONTINUE;
    }

    void run(const std::string& command)
    {
        // The prefix ends in a space, so a bare "screenshot" is unknown, and the path is
        // everything after it, spaces included.
        constexpr std::string_view screenshotCommand = "screenshot ";
        // Without a flex ad, "pages" falls through to the unknown-command reply; empty lines are
        // ignored.
        if (command == "label")
            say("label: " + m_screen.labelText());
        else if (command == "sync")
            // Below the priority of input, layout and drawing: runs once everything pending is done.
            g_idle_add_full(
                G_PRIORITY_LOW,
                [](gpointer) -> gboolean {
                    say("synced");
                    return G_SOURCE_REMOVE;
                },
                nullptr, nullptr);
        else if (command == "pages" && m_flexAd)
            say("pages " + m_flexAd->pageRecords());
        else if (command == "quit")
            m_host.quit();
        else if (command.starts_with(screenshotCommand))
            saveScreenshot(m_host, command.substr(screenshotCommand.size()));
        else if (!command.empty())
            say("error: unknown command \"" + command + "\"");
    }

    // The host and screen are references and must outlive the reader; m_flexAd may be null.
    platform::GtkHost& m_host;
    DemoScreen& m_screen;
    const DemoFlexAd* m_flexAd {nullptr};
    platform::GPtr<GIOChannel> m_channel;
    unsigned m_watch {0};
};

} // namespace

int run(int argc, char** argv)
{
    bool helpShown = false;
    auto arguments = parseArguments(argc, argv, helpShown);
    if (!arguments)
        return helpShown ? EXIT_SUCCESS : EXIT_FAILURE;

    platform::GtkHost host({arguments->scale, applicationId, windowTitle});
    DemoScreen screen([](const std::string& text) { say("label: " + text); },
                      [](const std::string& text) { say("typed: " + text); });
    // Declared before host.run so the callbacks below can fill them by reference and they stay
    // alive for the whole run.
    std::unique_ptr<CommandReader> commands;
    std::unique_ptr<DemoFlexAd> flexAd;
    platform::TimerHandle screenshotTimer;
    platform::TimerHandle quitTimer;

    // The picture centre is printed in surface coordinates, for a driver that sends clicks; when
    // it cannot be mapped, a plain "ready" is printed.
    host.setFirstFrameHandler([&] {
        auto center = host.surfacePoint(screen.pictureCenter());
        if (center)
            say("ready picture " + std::to_string(int(center->x)) + " " + std::to_string(int(center->y)));
        else
            say("ready");
        // The flex line is printed only if the ad was set by the time the first frame arrives.
        if (flexAd) {
            constexpr auto frame = DemoFlexAd::frame;
            // With the frame {0, 432, 320, 48}, these are the screen points (0, 456) and (320,
            // 456), the ends of the ad's middle row.
            auto left = host.surfacePoint({frame.minX(), frame.midY()});
            auto right = host.surfacePoint({frame.maxX(), frame.midY()});
            if (left && right)
                say("flex " + std::to_string(int(left->x)) + " " + std::to_string(int(left->y)) + " "
                    + std::to_string(int(right->x)));
        }
        auto& loop = platform::RunLoop::main();
        // Both timers start from the first frame, and their handles live in run's locals for the
        // rest of the run.
        if (arguments->screenshot)
            screenshotTimer = loop.performAfterDelay(arguments->screenshotDelay,
                                                     [&] { saveScreenshot(host, *arguments->screenshot); });
        if (arguments->quitAfter)
            quitTimer = loop.performAfterDelay(*arguments->quitAfter, [&] { host.quit(); });
    });

    // A failed flex load prints to standard error and quits before the command reader exists, so
    // no commands are read then.
    int status = host.run([&] {
        screen.show();
        if (arguments->flexMarkup) {
            auto loaded = DemoFlexAd::load(*arguments->flexMarkup, say);
            if (loaded.isError()) {
                std::cerr << "orvex-gtkdemo: " << loaded.error().message << '\n';
                host.quit();
                return;
            }
            flexAd = std::move(loaded.value());
        }
        commands = std::make_unique<CommandReader>(host, screen, flexAd.get());
    });
    // The reader holds a raw pointer to the flex ad; without these resets flexAd, declared later,
    // would be destroyed first.
    commands.reset();
    flexAd.reset();
    return status;
}

} // namespace gtkdemo

int main(int argc, char** argv)
{
    // All work, including the exit status, comes from gtkdemo::run.
    return gtkdemo::run(argc, argv);
}
