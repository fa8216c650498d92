#pragma once

#include "ads/core/OrvexAppData.h"
#include "ads/core/OrvexImageCache.h"
#include "ads/core/OrvexLocalizer.h"
#include "ads/core/OrvexLocationManager.h"
#include "tests/support/TemporaryDirectory.h"

#include <glib.h>
#include <memory>
#include <string>

namespace orvex {

// Makes private instances of the client's singletons on fixture directories and sources, so each
// test starts from a clean state; the process's shared instances stay untouched.
class OrvexServicesTesting {
public:
    template <class T> struct Delete {
        void operator()(T* object) const { delete object; }
    };
    template <class T> using Owned = std::unique_ptr<T, Delete<T>>;

    static Owned<OrvexImageCache> makeImageCache(const std::string& directory)
    {
        return Owned<OrvexImageCache>(new OrvexImageCache(directory));
    }
    static Owned<OrvexLocationManager> makeLocationManager(const std::string& directory,
                                                           std::shared_ptr<platform::LocationSource> source)
    {
        return Owned<OrvexLocationManager>(new OrvexLocationManager(directory, std::move(source)));
    }
    static Owned<OrvexLocalizer> makeLocalizer(const std::string& directory, const std::string& language)
    {
        return Owned<OrvexLocalizer>(new OrvexLocalizer(directory, language));
    }
    static Owned<OrvexAppData> makeAppData(std::optional<std::string> applicationId,
                                           const std::vector<std::string>& dataDirectories)
    {
        return Owned<OrvexAppData>(new OrvexAppData(std::move(applicationId), dataDirectories));
    }
};

// A temporary directory removed with everything in it at the end of the test.
using testsupport::TemporaryDirectory;

} // namespace orvex
