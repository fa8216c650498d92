#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace testsupport {

// Removes a file or a folder with everything in it; what is missing is no error.
void removeTree(const std::string& path);
// Removes everything inside a folder and keeps the folder.
void emptyDirectory(const std::string& path);

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(std::string_view prefix = "orvex-test");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A fresh folder as the process's XDG_DATA_HOME, where the client keeps its caches, for the life of
// the object.
class TemporaryDataHome {
public:
    explicit TemporaryDataHome(std::string_view prefix = "orvex-data");
    const std::string& path() const { return m_directory.path(); }

private:
    TemporaryDirectory m_directory;
};

} // namespace testsupport
