#pragma once

#include <mutex>

namespace platform {

// One process-wide instance of T, created lazily under a lock on the class and never destroyed.
//
//   class ImageStore : public platform::Singleton<ImageStore> {
//       friend class platform::Singleton<ImageStore>;
//       ImageStore() = default;   // private: nobody else can make one
//   public:
//       static ImageStore& sharedStore() { return shared(); }
//   };
//
// Copying and moving are deleted through this base, and the instance lives until the process ends
// (it is deliberately leaked, so singletons used during exit still work). T's constructor must not
// ask for its own instance.
template <class T> class Singleton {
public:
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;
    Singleton(Singleton&&) = delete;
    Singleton& operator=(Singleton&&) = delete;

    // The instance; the first caller creates it while holding the class lock, so concurrent first
    // uses create one instance. If the constructor throws, the lock is released, nothing is stored
    // and the exception passes on.
    static T& shared()
    {
        std::lock_guard lock(classLock());
        if (!instanceSlot())
            instanceSlot() = new T();
        return *instanceSlot();
    }

    // Creates the instance if there is none yet and returns it; returns nullptr when one exists, so
    // no second instance can come into being.
    static T* create()
    {
        std::lock_guard lock(classLock());
        if (instanceSlot())
            return nullptr;
        instanceSlot() = new T();
        return instanceSlot();
    }

    // The instance if it was created, else nullptr; never creates it.
    static T* existingInstance()
    {
        std::lock_guard lock(classLock());
        return instanceSlot();
    }

protected:
    Singleton() = default;
    ~Singleton() = default;

private:
    static std::mutex& classLock()
    {
        static auto* lock = new std::mutex;
        return *lock;
    }
    static T*& instanceSlot()
    {
        static T* instance = nullptr;
        return instance;
    }
};

} // namespace platform
