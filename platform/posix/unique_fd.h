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
    UniqueFd(UniqueFd&& anOther) noexcept : fDescriptor(std::exchange(anOther.fDescriptor, -1)) {}
    UniqueFd& operator=(UniqueFd&& anOther) noexcept {
        if (this != &anOther) {
            if (fDescriptor >= 0) ::close(fDescriptor);
            fDescriptor = std::exchange(anOther.fDescriptor, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fDescriptor; }
    explicit operator bool() const noexcept { return fDescriptor >= 0; }

private:
    int fDescriptor = -1;
};

}  // namespace platform::posix
