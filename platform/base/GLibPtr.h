#pragma once

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace platform {

// Owning pointers for GLib-style C objects: GPtr<T> frees its object with the function GDeleter<T>
// names. Any GObject (and subclass) is released with g_object_unref; the types below that are not
// GObjects each have their own entry. A type missing here that is not a GObject would be unreffed
// as one, so add its entry before using it.
template <typename T> struct GDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};

#define PLATFORM_DEFINE_GDELETER(Type, freeFunction)                                                                   \
    template <> struct GDeleter<Type> {                                                                                \
        void operator()(Type* object) const { freeFunction(object); }                                                  \
    };

PLATFORM_DEFINE_GDELETER(char, g_free)
PLATFORM_DEFINE_GDELETER(char*, g_strfreev)
PLATFORM_DEFINE_GDELETER(GError, g_error_free)
PLATFORM_DEFINE_GDELETER(GBytes, g_bytes_unref)
PLATFORM_DEFINE_GDELETER(GSource, g_source_unref)
PLATFORM_DEFINE_GDELETER(GUri, g_uri_unref)
PLATFORM_DEFINE_GDELETER(GHashTable, g_hash_table_unref)
PLATFORM_DEFINE_GDELETER(GKeyFile, g_key_file_unref)
PLATFORM_DEFINE_GDELETER(GVariant, g_variant_unref)
PLATFORM_DEFINE_GDELETER(GMainContext, g_main_context_unref)
PLATFORM_DEFINE_GDELETER(GMainLoop, g_main_loop_unref)
PLATFORM_DEFINE_GDELETER(GIOChannel, g_io_channel_unref)
PLATFORM_DEFINE_GDELETER(GDateTime, g_date_time_unref)
PLATFORM_DEFINE_GDELETER(GTimeZone, g_time_zone_unref)

#undef PLATFORM_DEFINE_GDELETER

template <typename T> using GPtr = std::unique_ptr<T, GDeleter<T>>;

// Lets a C function fill a GPtr through a T** out-parameter: the pointer it stores is adopted when
// the full expression ends: `g_file_get_contents(path, outPtr(contents), &length, outPtr(error))`.
template <typename T> class GOutPtr {
public:
    explicit GOutPtr(GPtr<T>& owner)
        : m_owner(owner)
    {
    }
    ~GOutPtr() { m_owner.reset(m_pointer); }
    GOutPtr(const GOutPtr&) = delete;
    GOutPtr& operator=(const GOutPtr&) = delete;

    operator T**() { return &m_pointer; }

private:
    GPtr<T>& m_owner;
    T* m_pointer {nullptr};
};

// The old object is released first: GLib asserts that an error out-pointer starts out empty.
template <typename T> GOutPtr<T> outPtr(GPtr<T>& owner)
{
    owner.reset();
    return GOutPtr<T>(owner);
}

} // namespace platform
