/*
 * Builds the suggestion list from newline-separated text, keeping each kept line next to its
 * folded form, computed once at construction. That way suggestions folds only the prefix and then
 * scans the entries in list order for a prefix match.
 */
#include "tools/adnet/WordList.h"

#include "platform/base/GLibPtr.h"

#include <glib.h>

#include <memory>

namespace adnet {

namespace {

// Case-folded, normalised text, so that "Crème" matches "cre" only when the user types the accent,
// but matches whatever the case. Text that is not UTF-8 folds to nothing.
std::string folded(std::string_view text)
{
    // Invalid UTF-8 folds to an empty string. An entry folded this way can never match, because a
    // non-empty wanted prefix is never a prefix of "".
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return {};
    platform::GPtr<char> normal(
        g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_DEFAULT_COMPOSE));
    if (!normal)
        return {};
    platform::GPtr<char> fold(g_utf8_casefold(normal.get(), -1));
    return fold ? std::string(fold.get()) : std::string();
}

} // namespace

WordList::WordList(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Strips a CR left by CRLF files and any trailing spaces, so a line of only spaces becomes
        // empty and is skipped.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        if (!line.empty() && !line.starts_with('#'))
            m_words.push_back({std::string(line), folded(line)});
        // A last line without '\n' sets end to text.size(), so start goes past the size and the
        // loop ends.
        start = end + 1;
    }
}

std::vector<std::string> WordList::suggestions(std::string_view prefix, std::size_t limit) const
{
    std::vector<std::string> found;
    std::string wanted = folded(prefix);
    // Every string starts with "", so an empty or non-UTF-8 prefix must stop here or it would
    // match every entry.
    if (wanted.empty())
        return found;
    for (const auto& entry : m_words) {
        // A limit of 0 returns an empty list.
        if (found.size() >= limit)
            break;
        if (entry.folded.starts_with(wanted))
            found.push_back(entry.word);
    }
    return found;
}

} // namespace adnet
