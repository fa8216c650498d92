#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Collects the lines the client writes to the platform log while it exists; they still reach stderr.
// One at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }
    // The captured lines that contain the text.
    std::vector<std::string> linesContaining(const std::string& text) const;
    void clear() { m_lines.clear(); }

private:
    std::vector<std::string> m_lines;
};

} // namespace testsupport
