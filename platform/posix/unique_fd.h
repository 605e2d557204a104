// Owner of one file descriptor, closed when it goes.
#pragma once

#include <unistd.h>

#include <utility>

namespace platform::posix {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int aDescriptor) noexcept : fDescriptor(aDescriptor) {}
    ~UniqueFd() noexcept {
        if (fDescriptor >= 0) ::close(fDescriptor);
    }
    UniqueFd(UniqueFd&& anOther) noexcept : fDescriptor(anOther.release()) {}
    UniqueFd& operator=(UniqueFd&& anOther) noexcept {
        if (this != &anOther) {
            if (fDescriptor >= 0) ::close(fDescriptor);
            fDescriptor = anOther.release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fDescriptor; }
    explicit operator bool() const noexcept { return fDescriptor >= 0; }
    // Hands the descriptor on, no longer owned.
    int release() noexcept { return std::exchange(fDescriptor, -1); }

private:
    int fDescriptor = -1;
};

}  // namespace platform::posix
