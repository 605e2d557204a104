// POSIX failures as std::system_error: one place that turns errno into the
// exception, and one that repeats a call a signal interrupted.
#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace platform::posix {

// aWhat as a literal where it can be: no string is then built in the
// caller's frame on the way out.
[[noreturn]] inline void throwError(int anError, const char* aWhat) {
    throw std::system_error(anError, std::generic_category(), aWhat);
}
[[noreturn]] inline void throwError(int anError, const std::string& aWhat) {
    throw std::system_error(anError, std::generic_category(), aWhat);
}

// Call right after the failed function, before anything can change errno.
[[noreturn]] inline void throwErrno(const char* aWhat) { throwError(errno, aWhat); }
[[noreturn]] inline void throwErrno(const std::string& aWhat) { throwError(errno, aWhat); }

// aCall() again for as long as it fails with EINTR; its last result otherwise.
template <class Call>
auto retryInterrupted(Call aCall) {
    for (;;) {
        const auto result = aCall();
        if (!(result < 0 && errno == EINTR)) return result;
    }
}

}  // namespace platform::posix
