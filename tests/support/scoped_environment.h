// An environment variable set (or unset) for the life of the object, then
// restored.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace quelvane::testing {

class ScopedEnvironment {
public:
    ScopedEnvironment(std::string aName, const std::optional<std::string>& aValue) : fName(std::move(aName)) {
        if (const char* old = std::getenv(fName.c_str())) fOld = old;
        set(aValue);
    }
    ~ScopedEnvironment() { set(fOld); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<std::string>& aValue) {
#ifdef _WIN32
        _putenv_s(fName.c_str(), aValue ? aValue->c_str() : "");
#else
        if (aValue) {
            setenv(fName.c_str(), aValue->c_str(), 1);
        } else {
            unsetenv(fName.c_str());
        }
#endif
    }

    std::string fName;
    std::optional<std::string> fOld;
};

}  // namespace quelvane::testing
