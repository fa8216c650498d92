/*
 * Runs the orvex-adnet program as a child process for tests and talks to it over HTTP on the
 * loopback address. start launches it on port 0 with an optional catalog, log and extra arguments,
 * then reads its first stdout line within kStartTimeout to learn its base URL and port; the
 * destructor stops a running server and expects exit status 0. requests reads the server's request
 * log as one JSON object per line, while setFault, clearFaults and clearLog change the server
 * through its /__adnet endpoints. run starts the program once, gathers both output streams until
 * they close or the time-out passes, and returns its exit status.
 */
#include "tests/support/AdnetServer.h"

#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <thread>

// The inherited environment, walked by childEnvironment to pass every entry on to the child.
extern char** environ;

namespace testsupport {

namespace {

// The only accepted start of the server's first stdout line; the address follows it.
constexpr std::string_view kListeningPrefix = "listening on http://";
constexpr std::string_view kLoopback = "127.0.0.1";
// How long reap sleeps between non-blocking waits for the child to exit.
constexpr auto kExitPoll = std::chrono::milliseconds(5);

// Stays at -1 everywhere when spawning fails, and callers test pid < 0; out and err are the
// parent's read ends of the pipes.
struct Child {
    pid_t pid {-1};
    int out {-1};
    int err {-1};
};

// The environment for the child: ours, with the project's leak suppressions when none are set, so
// that a sanitizer build of the server reports only its own leaks.
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> entries;
    bool hasLeakOptions = false;
    // Entries are copied into strings now, so spawn can point envp at them before forking.
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text(*entry);
        hasLeakOptions = hasLeakOptions || text.starts_with("LSAN_OPTIONS=");
        entries.push_back(std::move(text));
    }
    // ORVEX_LSAN_SUPPRESSIONS comes from the build; an LSAN_OPTIONS already set by the caller is
    // left untouched.
    if (!hasLeakOptions)
        entries.push_back(std::string("LSAN_OPTIONS=suppressions=") + ORVEX_LSAN_SUPPRESSIONS
                          + ":print_suppressions=0");
    return entries;
}

// Starts the program with stdout (and, if asked, stderr) on pipes. The child dies with the test.
Child spawn(const std::vector<std::string>& arguments, bool captureStderr, std::string& error)
{
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // O_CLOEXEC keeps these pipe ends from leaking into the exec'd program; dup2 clears that flag
    // on the copies made onto stdout and stderr, so those stay open across exec.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || (captureStderr && ::pipe2(errPipe, O_CLOEXEC) != 0)) {
        error = std::string("pipe: ") + std::strerror(errno);
        return {};
    }
    std::string binary = AdnetServer::binaryPath();
    std::vector<std::string> argStrings {binary};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    // argv and envp are built before the fork, so the child only has to call exec-related system
    // calls and allocates nothing.
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = childEnvironment();
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Taken before the fork so the child can tell whether its parent is still the test process.
    const pid_t parent = ::getpid();

    pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return {};
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl ran, the death signal would never come, so the child
        // exits at once instead of running orphaned.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(outPipe[1], STDOUT_FILENO);
        if (captureStderr)
            ::dup2(errPipe[1], STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    // Like the stdout write end just above, the parent's copy of the stderr write end is closed,
    // so reads reach end of file once the child's copies close.
    if (captureStderr)
        ::close(errPipe[1]);
    return {pid, outPipe[0], captureStderr ? errPipe[0] : -1};
}

// Follows the shell convention: the exit code for a normal exit, 128 plus the signal number for a
// killed child, for example SIGKILL (9) gives 137, and -1 otherwise.
int statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

// Waits up to `timeout` for the child to end; kills it after that. Returns its status.
int reap(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int waitStatus = 0;
    for (;;) {
        // With WNOHANG, waitpid returns 0 while the child still runs, so the loop falls through to
        // the deadline check.
        pid_t done = ::waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid)
            return statusOf(waitStatus);
        // An interrupted wait is retried; any other error, such as the child already being reaped,
        // gives -1.
        if (done < 0 && errno != EINTR)
            return -1;
        // Past the deadline the child is killed and waited for without WNOHANG, so the status
        // comes back as 137.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &waitStatus, 0);
            return statusOf(waitStatus);
        }
        std::this_thread::sleep_for(kExitPoll);
    }
}

// Each element is a two-item array of name and value; order and duplicates are kept as the server
// logged them.
HeaderList pairsFrom(const json::Value& value)
{
    HeaderList pairs;
    for (const auto& pair : value.elements())
        pairs.emplace_back(pair[0].toUTF8(), pair[1].toUTF8());
    return pairs;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Comparing the sizes first makes strncasecmp read exactly a.size() bytes from each view,
    // which need not be NUL-terminated.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

std::optional<std::string> LoggedRequest::queryValue(std::string_view key) const
{
    for (const auto& [name, value] : query)
        if (name == key)
            return value;
    return std::nullopt;
}

std::vector<std::string> LoggedRequest::queryKeys() const
{
    std::vector<std::string> keys;
    for (const auto& pair : query)
        keys.push_back(pair.first);
    return keys;
}

// Header names match without regard to case, and the first matching pair wins.
std::optional<std::string> LoggedRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

// Only fields that are set become members, so an empty fault serializes to an empty object, which
// setFault handles.
std::string AdnetFault::toJSON() const
{
    std::vector<json::Value::Member> members;
    auto add = [&](std::string_view key, json::Value value) {
        members.push_back({json::Value::fromUTF8(key), std::move(value)});
    };
    if (status)
        add("status", json::Value::number(*status));
    if (delay)
        add("delay", json::Value::number(*delay));
    if (truncate)
        add("truncate", json::Value::number(static_cast<double>(*truncate)));
    if (oversize)
        add("oversize", json::Value::number(static_cast<double>(*oversize)));
    if (notJSON)
        add("not_json", json::Value::boolean(true));
    if (redirectLoop)
        add("redirect_loop", json::Value::boolean(true));
    if (closeAfter)
        add("close_after", json::Value::number(static_cast<double>(*closeAfter)));
    if (times)
        add("times", json::Value::number(*times));
    return json::CJSONSerializer().serializeObject(json::Value::dictionaryFromMembers(members));
}

AdnetServer::AdnetServer()
{
    start(Options {});
}

AdnetServer::AdnetServer(Options options)
{
    start(options);
}

AdnetServer::~AdnetServer()
{
    if (!isRunning())
        return;
    // stop returns the reaped status, so a crash or a sanitizer leak report at exit shows up here
    // as a non-zero value.
    int status = stop();
    m_stoppedByTest = false;
    EXPECT_EQ(status, 0) << "orvex-adnet did not stop cleanly (a crash, or a leak reported by the sanitizers)";
}

std::string AdnetServer::binaryPath()
{
    return ORVEX_ADNET_BINARY;
}

std::string AdnetServer::builtInCatalogPath()
{
    return ORVEX_ADNET_CATALOG;
}

void AdnetServer::start(const Options& options)
{
    // Port 0 lets the system choose a free port, which the server then reports on its first line.
    std::vector<std::string> arguments {"--port", "0", "--host", std::string(kLoopback)};
    if (!options.catalogPath.empty())
        arguments.insert(arguments.end(), {"--catalog", options.catalogPath});
    if (!options.logPath.empty())
        arguments.insert(arguments.end(), {"--log", options.logPath});
    arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());

    std::string error;
    // stderr is not captured, so the server's own diagnostics appear directly in the test's
    // output.
    Child child = spawn(arguments, false, error);
    if (child.pid < 0) {
        ADD_FAILURE() << "cannot start orvex-adnet: " << error;
        return;
    }
    m_pid = child.pid;
    m_stdout = child.out;

    // Read the first line.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Reads are appended until a newline arrives, so a line split over several reads is still
    // whole.
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd poller {m_stdout, POLLIN, 0};
        // Once the deadline has passed, poll is skipped and ready is 0, which the failure message
        // reports as a time-out.
        int ready = left.count() > 0 ? ::poll(&poller, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[256];
        ssize_t n = ready > 0 ? ::read(m_stdout, buffer, sizeof buffer) : -1;
        // A zero read means the child closed stdout, normally by exiting before it printed the
        // line.
        if (n <= 0) {
            int status = stop();
            ADD_FAILURE() << "orvex-adnet did not say where it listens ("
                          << (ready == 0 ? "timed out" : "exit status " + std::to_string(status))
                          << "); its output: " << line;
            return;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    // Anything after the first newline is dropped, because only the listening line matters.
    line.resize(line.find('\n'));
    if (!line.starts_with(kListeningPrefix)) {
        stop();
        ADD_FAILURE() << "unexpected first line from orvex-adnet: " << line;
        return;
    }
    m_baseURL = line.substr(std::string_view("listening on ").size());
    std::string_view hostPort = std::string_view(line).substr(kListeningPrefix.size());
    unsigned port = 0;
    auto colon = hostPort.rfind(':');
    std::from_chars(hostPort.data() + colon + 1, hostPort.data() + hostPort.size(), port);
    m_port = static_cast<std::uint16_t>(port);
}

int AdnetServer::stop()
{
    // Gives -1 when there is no child, so a second stop does nothing.
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    int status = reap(m_pid, kStopTimeout);
    m_pid = -1;
    if (m_stdout >= 0)
        ::close(m_stdout);
    m_stdout = -1;
    m_stoppedByTest = true;
    return status;
}

void AdnetServer::signal(int number) const
{
    if (m_pid > 0)
        ::kill(m_pid, number);
}

HttpReply AdnetServer::send(std::string_view method, std::string_view pathAndQuery, std::string_view body,
                            const HeaderList& headers) const
{
    return SimpleHttpClient::request(std::string(kLoopback), m_port, method, pathAndQuery, body, headers);
}

HttpReply AdnetServer::get(std::string_view pathAndQuery, const HeaderList& headers) const
{
    return send("GET", pathAndQuery, {}, headers);
}

HttpReply AdnetServer::post(std::string_view pathAndQuery, std::string_view body, const HeaderList& headers) const
{
    return send("POST", pathAndQuery, body, headers);
}

std::vector<LoggedRequest> AdnetServer::requests(std::uint64_t since) const
{
    std::vector<LoggedRequest> records;
    // The since value is passed to the log endpoint as a query value; the reply body is one JSON
    // object per line.
    HttpReply reply = get("/__adnet/log?since=" + std::to_string(since));
    if (reply.status != 200) {
        ADD_FAILURE() << "cannot read the adnet request log: " << reply.status << " " << reply.error;
        return records;
    }
    json::CJSONDeserializer reader;
    std::size_t start = 0;
    // An empty line is skipped, and an unreadable one is reported and skipped, so the remaining
    // records are still returned.
    while (start < reply.body.size()) {
        std::size_t end = reply.body.find('\n', start);
        if (end == std::string::npos)
            end = reply.body.size();
        std::string_view line = std::string_view(reply.body).substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        platform::Error error;
        auto record = reader.deserializeAsDictionary(line, &error);
        if (!record) {
            ADD_FAILURE() << "unreadable adnet log line (" << error.message << "): " << line;
            continue;
        }
        LoggedRequest request;
        request.seq = static_cast<std::uint64_t>((*record)["seq"].asNumber());
        request.time = (*record)["time"].asNumber();
        request.method = (*record)["method"].toUTF8();
        request.path = (*record)["path"].toUTF8();
        request.rawQuery = (*record)["raw_query"].toUTF8();
        request.query = pairsFrom((*record)["query"]);
        request.headers = pairsFrom((*record)["headers"]);
        request.body = (*record)["body"].toUTF8();
        records.push_back(std::move(request));
    }
    return records;
}

std::vector<LoggedRequest> AdnetServer::requestsTo(std::string_view path) const
{
    std::vector<LoggedRequest> matching;
    // Reads the whole log with the default since, then keeps only exact path matches; the query
    // string is not part of path.
    for (auto& request : requests())
        if (request.path == path)
            matching.push_back(std::move(request));
    return matching;
}

void AdnetServer::clearLog() const
{
    HttpReply reply = send("DELETE", "/__adnet/log");
    EXPECT_EQ(reply.status, 200) << "cannot clear the adnet request log: " << reply.error;
}

void AdnetServer::setFault(std::string_view path, const AdnetFault& fault) const
{
    std::string object = fault.toJSON();
    std::string pathMember = json::CJSONSerializer().serializeString(json::Value::fromUTF8(path));
    // Splices the path into the fault object: "/a" with {"status":404} gives
    // {"path":"/a","status":404}, while an empty fault "{}" has size 2 and simply gets a closing
    // brace.
    std::string body = "{\"path\":" + pathMember + (object.size() > 2 ? "," + object.substr(1) : "}");
    HttpReply reply = post("/__adnet/faults", body);
    EXPECT_EQ(reply.status, 200) << "adnet refused the fault " << body << ": " << reply.body;
}

void AdnetServer::clearFaults() const
{
    HttpReply reply = send("DELETE", "/__adnet/faults");
    EXPECT_EQ(reply.status, 200) << "cannot clear the adnet faults: " << reply.error;
}

ProcessResult AdnetServer::run(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout)
{
    ProcessResult result;
    std::string error;
    Child child = spawn(arguments, true, error);
    if (child.pid < 0) {
        result.standardError = error;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Both streams are polled together so a child that fills one pipe cannot block while the other
    // is being read.
    pollfd pollers[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    std::string* sinks[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Reaching the deadline ends the loop with open still above zero, which makes the reap
        // below kill at once.
        if (left.count() <= 0)
            break;
        int ready = ::poll(pollers, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as readable, so a closed pipe is read once more, returns 0, and is
            // then closed.
            if (pollers[i].fd < 0 || !(pollers[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            ssize_t n = ::read(pollers[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(pollers[i].fd);
                pollers[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (auto& poller : pollers)
        if (poller.fd >= 0)
            ::close(poller.fd);
    // Output still open at the deadline means the program hangs: kill it at once.
    result.exitStatus = reap(child.pid, open > 0 ? std::chrono::milliseconds(0) : std::chrono::milliseconds(15000));
    // On a spawn failure the early return leaves exitStatus at its default and the reason in
    // standardError.
    return result;
}

} // namespace testsupport
