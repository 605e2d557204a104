// Move-only owner of a kernel HANDLE, closed when the owner goes.
#pragma once

#include <windows.h>

#include <utility>

namespace platform::win32 {

class UniqueHandle {
public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle(HANDLE aHandle) noexcept : fHandle(aHandle) {}
    ~UniqueHandle() noexcept { reset(); }
    UniqueHandle(UniqueHandle&& anOther) noexcept : fHandle(std::exchange(anOther.fHandle, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& anOther) noexcept {
        if (this != &anOther) {
            reset();
            fHandle = std::exchange(anOther.fHandle, nullptr);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const noexcept { return fHandle; }
    explicit operator bool() const noexcept { return fHandle != nullptr && fHandle != INVALID_HANDLE_VALUE; }

    void reset() noexcept {
        if (*this) CloseHandle(fHandle);
        fHandle = nullptr;
    }

private:
    HANDLE fHandle = nullptr;
};

}  // namespace platform::win32
