// Move-only owners of Win32 handles, each released the way its kind needs
// when the owner goes.
#pragma once

#include <windows.h>

#include <utility>

namespace platform::win32 {

// Owns one Handle; Release()(handle) gives it back. Null and
// INVALID_HANDLE_VALUE both mean "no handle": Win32 failures return either.
template <typename Handle, typename Release>
class UniqueResource {
public:
    UniqueResource() noexcept = default;
    explicit UniqueResource(Handle aHandle) noexcept : fHandle(aHandle) {}
    ~UniqueResource() noexcept { reset(); }
    UniqueResource(UniqueResource&& anOther) noexcept : fHandle(std::exchange(anOther.fHandle, nullptr)) {}
    UniqueResource& operator=(UniqueResource&& anOther) noexcept {
        if (this != &anOther) {
            reset();
            fHandle = std::exchange(anOther.fHandle, nullptr);
        }
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    Handle get() const noexcept { return fHandle; }
    explicit operator bool() const noexcept {
        return fHandle != nullptr && fHandle != reinterpret_cast<Handle>(INVALID_HANDLE_VALUE);
    }

    void reset() noexcept {
        if (*this) Release()(fHandle);
        fHandle = nullptr;
    }

private:
    Handle fHandle = nullptr;
};

struct CloseKernelHandle {
    void operator()(HANDLE aHandle) const noexcept { CloseHandle(aHandle); }
};
struct CloseChangeNotification {
    void operator()(HANDLE aHandle) const noexcept { FindCloseChangeNotification(aHandle); }
};
struct UnhookWinEventHook {
    void operator()(HWINEVENTHOOK aHook) const noexcept { UnhookWinEvent(aHook); }
};

struct CloseFind {
    void operator()(HANDLE aHandle) const noexcept { FindClose(aHandle); }
};

// Files, events, processes, threads, snapshots, pipes.
using UniqueHandle = UniqueResource<HANDLE, CloseKernelHandle>;
// FindFirstChangeNotificationW's handle, which CloseHandle must not close.
using UniqueChangeNotification = UniqueResource<HANDLE, CloseChangeNotification>;
using UniqueWinEventHook = UniqueResource<HWINEVENTHOOK, UnhookWinEventHook>;
// FindFirstFileW's handle, which FindClose closes.
using UniqueFind = UniqueResource<HANDLE, CloseFind>;

}  // namespace platform::win32
