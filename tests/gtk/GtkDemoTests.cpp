#include "platform/base/GLibPtr.h"
#include "platform/graphics/Image.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A cold machine under load can take a long while to start the program and draw its first frame.
constexpr auto lineTimeout = std::chrono::seconds(60);
constexpr const char* windowTitle = "^Orvex GTK demo$";

// The demo program with pipes to its standard input and output.
class DemoProcess {
public:
    explicit DemoProcess(std::vector<std::string> arguments)
    {
        std::vector<char*> argv;
        std::string program = ORVEX_GTKDEMO_PATH;
        argv.push_back(program.data());
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        platform::GPtr<GError> error;
        m_started = g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                             &m_pid, &m_stdin, &m_stdout, nullptr, platform::outPtr(error));
        if (error)
            m_error = error->message;
    }

    ~DemoProcess()
    {
        if (m_stdin >= 0)
            close(m_stdin);
        if (m_stdout >= 0)
            close(m_stdout);
        if (m_started && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool started() const { return m_started; }
    const std::string& error() const { return m_error; }

    void send(const std::string& command)
    {
        std::string line = command + "\n";
        ASSERT_EQ(write(m_stdin, line.data(), line.size()), ssize_t(line.size()));
    }

    // The next line of output, or nullopt after the time-out or at the end of output.
    std::optional<std::string> readLine()
    {
        auto deadline = std::chrono::steady_clock::now() + lineTimeout;
        while (true) {
            if (auto newline = m_buffer.find('\n'); newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd pfd {m_stdout, POLLIN, 0};
            if (poll(&pfd, 1, int(left.count())) <= 0)
                continue;
            char chunk[512];
            ssize_t n = read(m_stdout, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, std::size_t(n));
        }
    }

    // Reads lines until one starts with the prefix; returns it.
    std::optional<std::string> waitForLine(const std::string& prefix)
    {
        while (auto line = readLine()) {
            if (line->starts_with(prefix))
                return line;
        }
        return std::nullopt;
    }

    int wait()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    GPid m_pid {0};
    int m_stdin {-1};
    int m_stdout {-1};
    bool m_started {false};
    bool m_exited {false};
    std::string m_error;
    std::string m_buffer;
};

// Runs xdotool with the arguments; returns its output, or nullopt when it failed.
std::optional<std::string> xdotool(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    std::string program = "xdotool";
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    platform::GPtr<char> output;
    int status = 0;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, platform::outPtr(output),
                      nullptr, &status, nullptr))
        return std::nullopt;
    std::string text = output ? output.get() : "";
    if (!g_spawn_check_wait_status(status, nullptr))
        return std::nullopt;
    return text;
}

} // namespace

TEST(GtkDemo, ClicksOnThePictureChangeTheLabelAndKeysType)
{
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs a display: scripts/test runs the GUI tests under Xvfb";
    platform::GPtr<char> xdotoolPath(g_find_program_in_path("xdotool"));
    ASSERT_TRUE(xdotoolPath) << "xdotool is missing: install the package xdotool (scripts/setup does)";

    constexpr int scale = 2;
    DemoProcess demo({"--scale", std::to_string(scale)});
    ASSERT_TRUE(demo.started()) << demo.error();
    EXPECT_EQ(demo.waitForLine("label:"), "label: Touch the lips");
    auto ready = demo.waitForLine("ready");
    ASSERT_TRUE(ready);
    std::istringstream readyWords(*ready);
    std::string word;
    int x = -1;
    int y = -1;
    readyWords >> word >> word >> x >> y;
    ASSERT_EQ(word, "picture") << *ready;

    auto windows = xdotool({"search", "--sync", "--name", windowTitle});
    ASSERT_TRUE(windows);
    std::string window = windows->substr(0, windows->find('\n'));
    ASSERT_FALSE(window.empty());

    // Other programs on the display may have windows at the same place: ours goes on top.
    ASSERT_TRUE(xdotool({"windowraise", window}));

    // Each step waits until the program has handled everything before it, so that no click lands
    // while it is still busy with the last one, however slow the machine.
    const auto sync = [&] {
        demo.send("sync");
        return demo.waitForLine("synced").has_value();
    };
    ASSERT_TRUE(sync());

    // One click, then a double click once the first has been handled and the double-click time
    // (0.6 s in the tests' GTK settings) has passed since: GTK counts the second press of the pair.
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"}));
    EXPECT_EQ(demo.readLine(), "label: Touched 1 time, tap count 1");
    ASSERT_TRUE(sync());
    ASSERT_TRUE(xdotool({"sleep", "1", "click", "--repeat", "2", "--delay", "80", "1"}));
    EXPECT_EQ(demo.readLine(), "label: Touched 2 times, tap count 1");
    EXPECT_EQ(demo.readLine(), "label: Touched 3 times, tap count 2");
    ASSERT_TRUE(sync());

    // A click beside the picture changes nothing.
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, "5", std::to_string(460 * scale), "click", "1"}));
    ASSERT_TRUE(sync());
    demo.send("label");
    EXPECT_EQ(demo.readLine(), "label: Touched 3 times, tap count 2");

    // Keys reach the line that has the keyboard.
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window, "type", "--delay", "20", "Kiss"}));
    EXPECT_EQ(demo.waitForLine("typed: Kiss"), "typed: Kiss");
    ASSERT_TRUE(xdotool({"key", "BackSpace"}));
    EXPECT_EQ(demo.waitForLine("typed:"), "typed: Kis");

    std::string path = std::string(ORVEX_BINARY_DIR) + "/gtkdemo-screenshot.png";
    demo.send("screenshot " + path);
    EXPECT_EQ(demo.readLine(), "screenshot: " + path);
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    auto image = platform::Image::imageWithData(bytes);
    ASSERT_TRUE(image) << path;
    EXPECT_EQ(image->size(), (platform::Size {320.0 * scale, 480.0 * scale}));
    // The lower lip is red; the status bar is black.
    auto lips = image->colorAt(160 * scale, 270 * scale);
    EXPECT_GT(lips.red, 0.6);
    EXPECT_LT(lips.green, 0.3);
    EXPECT_LT(image->colorAt(2, 2).red, 0.1);

    demo.send("quit");
    EXPECT_EQ(demo.wait(), 0);
}

// Three pages of a banner-sized flex ad, a label on each.
constexpr const char* kThreePages = R"({"ta": [0, 0, 320, 48], "v": [{"t": "p", "f": [0, 0, 320, 48], "p": [
    {"v": [{"t": "P", "f": [0, 0, 320, 48], "bgc": [0.8, 0.1, 0.2, 1]}, {"t": "l", "f": [20, 10, 280, 28], "x": "One"}]},
    {"v": [{"t": "P", "f": [0, 0, 320, 48], "bgc": [0.1, 0.5, 0.2, 1]}, {"t": "l", "f": [20, 10, 280, 28], "x": "Two"}]},
    {"v": [{"t": "P", "f": [0, 0, 320, 48], "bgc": [0.1, 0.2, 0.7, 1]}, {"t": "l", "f": [20, 10, 280, 28], "x": "Three"}]}
]}]})";

TEST(GtkDemo, APointerDragTurnsTheFlexAdsPageAndAClickReportsIt)
{
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs a display: scripts/test runs the GUI tests under Xvfb";
    platform::GPtr<char> xdotoolPath(g_find_program_in_path("xdotool"));
    ASSERT_TRUE(xdotoolPath) << "xdotool is missing: install the package xdotool (scripts/setup does)";

    testsupport::TemporaryDirectory directory {"gtkdemo-pages"};
    const std::string markup = directory.path() + "/pages.json";
    std::ofstream(markup) << kThreePages;
    DemoProcess demo({"--flex", markup});
    ASSERT_TRUE(demo.started()) << demo.error();
    auto placed = demo.waitForLine("flex ");
    ASSERT_TRUE(placed);
    std::istringstream words(placed->substr(5));
    int left = -1;
    int y = -1;
    int right = -1;
    words >> left >> y >> right;
    ASSERT_GT(right, left) << *placed;

    auto windows = xdotool({"search", "--sync", "--name", windowTitle});
    ASSERT_TRUE(windows);
    std::string window = windows->substr(0, windows->find('\n'));
    ASSERT_TRUE(xdotool({"windowraise", window}));
    const auto sync = [&] {
        demo.send("sync");
        return demo.waitForLine("synced").has_value();
    };
    ASSERT_TRUE(sync());
    demo.send("pages");
    EXPECT_EQ(demo.waitForLine("pages"), R"(pages {"scroll":[]})");

    // A finger's swipe to the left with the mouse, two thirds of the ad wide, in small steps.
    std::vector<std::string> drag {"mousemove",       "--window",  window, std::to_string(right - 30),
                                   std::to_string(y), "mousedown", "1"};
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        int x = right - 30 - (right - left - 100) * i / steps;
        for (const std::string& word : {std::string("sleep"), std::string("0.02"), std::string("mousemove"),
                                        std::string("--window"), window, std::to_string(x), std::to_string(y)})
            drag.push_back(word);
    }
    drag.insert(drag.end(), {"mouseup", "1"});
    ASSERT_TRUE(xdotool(drag));
    ASSERT_TRUE(sync());
    // The page settles in real time on the program's clock.
    ASSERT_TRUE(xdotool({"sleep", "1.5"}));
    ASSERT_TRUE(sync());
    demo.send("pages");
    auto pages = demo.waitForLine("pages");
    ASSERT_TRUE(pages);
    EXPECT_TRUE(pages->starts_with(R"(pages {"scroll":["1,)")) << *pages;
    EXPECT_EQ(pages->find("\",\""), std::string::npos) << "one record for one page turn: " << *pages;

    // A click on the page is a click of the ad, with the page turn in its report.
    ASSERT_TRUE(xdotool(
        {"mousemove", "--window", window, std::to_string((left + right) / 2), std::to_string(y), "click", "1"}));
    auto click = demo.waitForLine("click ");
    ASSERT_TRUE(click);
    EXPECT_NE(click->find(R"("scroll":["1,)"), std::string::npos) << *click;

    demo.send("quit");
    EXPECT_EQ(demo.wait(), 0);
}
