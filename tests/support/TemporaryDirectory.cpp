/*
 * Makes and removes throwaway folders for tests. removeTree and emptyDirectory call each other to
 * delete a tree depth-first, contents before the folder that holds them. TemporaryDirectory makes
 * a uniquely named folder and deletes its whole tree when destroyed. TemporaryDataHome owns one of
 * these and points XDG_DATA_HOME at it.
 */
#include "tests/support/TemporaryDirectory.h"

#include "platform/base/GLibPtr.h"

#include <glib.h>
#include <glib/gstdio.h>

namespace testsupport {

void emptyDirectory(const std::string& path)
{
    if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir))
            removeTree(path + G_DIR_SEPARATOR_S + name);
        g_dir_close(dir);
    }
}

void removeTree(const std::string& path)
{
    // Links are removed, never followed.
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK))
        emptyDirectory(path);
    // g_remove takes files, links and folders already emptied above; a failure such as a missing
    // path is ignored.
    g_remove(path.c_str());
}

TemporaryDirectory::TemporaryDirectory(std::string_view prefix)
{
    // g_dir_make_tmp puts random characters in place of the six X; if it fails, m_path stays empty
    // and the destructor deletes nothing.
    const std::string pattern = std::string(prefix) + "-XXXXXX";
    if (platform::GPtr<char> made {g_dir_make_tmp(pattern.c_str(), nullptr)})
        m_path = made.get();
}

TemporaryDirectory::~TemporaryDirectory()
{
    if (!m_path.empty())
        removeTree(m_path);
}

TemporaryDataHome::TemporaryDataHome(std::string_view prefix)
    : m_directory(prefix)
{
    g_setenv("XDG_DATA_HOME", m_directory.path().c_str(), TRUE);
}

} // namespace testsupport
