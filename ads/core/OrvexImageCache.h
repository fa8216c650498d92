#pragma once

#include "platform/base/Singleton.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {
class Image;
}

namespace orvex {

// Keeps downloaded pictures (browser icons, ad icons) as PNG files named by the picture's name
// under the Documents directory, so they need not be fetched on every launch. The process's one
// instance is sharedCache(); it is never destroyed.
class OrvexImageCache final : public platform::Singleton<OrvexImageCache> {
public:
    // Under the Documents directory.
    static constexpr std::string_view kCacheSubdirectory = "orvex/image_cache";
    // Seconds a stored picture counts as present (about 36.4 days).
    static constexpr double kFreshnessInterval = 3'141'592.0;

    static OrvexImageCache& sharedCache() { return shared(); }

    const std::string& imageCacheDirectory() const { return m_directory; }

    // Writes the picture's PNG encoding under `name`, replacing what was there, dated now.
    // Nothing is reported; a refused name or a failed write stores nothing.
    void storeImage(const platform::Image& image, std::string_view name);
    // The same, given also the bytes the picture was decoded from: when they already are a PNG
    // they are written as they came, which spares encoding the picture again.
    void storeImage(const platform::Image& image, std::string_view name, std::span<const std::uint8_t> encoded);
    // Whether a picture of that name was stored at most kFreshnessInterval ago (or is dated in the
    // future).
    bool imageIsInCache(std::string_view name) const;
    // Fresh as imageIsInCache says, and whole: the file decodes as a picture.
    bool usableImageIsInCache(std::string_view name) const;
    // The stored picture, fresh or not; none when missing or undecodable. A file that has not
    // changed since it was last fetched is not decoded again: every ad showing the same action icon
    // would otherwise decode it anew.
    std::shared_ptr<const platform::Image> fetchImageNamed(std::string_view name) const;

    // Names come from the ad server and become file names as they are, so only names that stay
    // inside the cache directory are accepted: not empty, no "/" or NUL, not beginning with ".".
    static bool isAcceptableImageName(std::string_view name);

private:
    friend class platform::Singleton<OrvexImageCache>;
    friend class OrvexServicesTesting;
    OrvexImageCache();
    explicit OrvexImageCache(std::string directory);
    ~OrvexImageCache() = default;

    std::string pathForName(std::string_view name) const;

    // What tells one version of a file from another: a stored picture always gets a new file.
    struct FileVersion {
        std::uint64_t device {0};
        std::uint64_t inode {0};
        std::int64_t size {0};
        std::int64_t modifiedNanoseconds {0};
        std::int64_t changedNanoseconds {0};
        bool operator==(const FileVersion&) const = default;
    };
    struct FetchedPicture {
        FileVersion file;
        std::shared_ptr<const platform::Image> picture;
    };
    // Names come from the server; a few dozen pictures are all an app shows.
    static constexpr std::size_t kMaximumFetchedPictures = 32;

    std::string m_directory;
    mutable std::unordered_map<std::string, FetchedPicture> m_fetched;
};

} // namespace orvex
