#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace adnet {

// The search suggestions: entries of a word list that begin with what the user typed.
class WordList {
public:
    // One entry a line; empty lines and lines starting with '#' are skipped.
    explicit WordList(std::string_view text);

    // Entries that begin with `prefix`, ignoring case, in list order, at most `limit` of them.
    // An empty prefix matches nothing.
    std::vector<std::string> suggestions(std::string_view prefix, std::size_t limit) const;

    std::size_t size() const { return m_words.size(); }

private:
    struct Entry {
        std::string word;
        std::string folded;
    };
    std::vector<Entry> m_words;
};

} // namespace adnet
