// zv_lock.h - the core runtime's one lock: a critical section with spin count 0
// on Windows, a std::mutex natively. Not recursive; never throws.
#ifndef ZVCRT_ZV_LOCK_H
#define ZVCRT_ZV_LOCK_H

#ifdef _WIN32
#include <windows.h>
#else
#include <mutex>
#endif

class CZV_Lock {
public:
#ifdef _WIN32
    CZV_Lock() { InitializeCriticalSectionAndSpinCount(&m_section, 0); }
    ~CZV_Lock() { DeleteCriticalSection(&m_section); }
    void Enter() { EnterCriticalSection(&m_section); }
    void Leave() { LeaveCriticalSection(&m_section); }
#else
    CZV_Lock() = default;
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
#endif
    CZV_Lock(const CZV_Lock&) = delete;
    CZV_Lock& operator=(const CZV_Lock&) = delete;

private:
#ifdef _WIN32
    CRITICAL_SECTION m_section;
#else
    std::mutex m_mutex;
#endif
};

// Holds the lock for the lifetime of the guard.
class CZV_LockGuard {
public:
    explicit CZV_LockGuard(CZV_Lock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~CZV_LockGuard() { m_lock.Leave(); }
    CZV_LockGuard(const CZV_LockGuard&) = delete;
    CZV_LockGuard& operator=(const CZV_LockGuard&) = delete;

private:
    CZV_Lock& m_lock;
};

#endif  // ZVCRT_ZV_LOCK_H
