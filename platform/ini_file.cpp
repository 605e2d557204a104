/*
 * Gives the IniFileError codes their text through one std::error_category, which make_error_code
 * attaches to each code for a std::system_error to carry.
 */
#include "platform/ini_file.h"

#include <string>

namespace platform {
namespace {

class IniFileCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "ini file"; }
    std::string message(int aCondition) const override {
        switch (static_cast<IniFileError>(aCondition)) {
            case IniFileError::notARegularFile:
                return "Not a regular file";
            case IniFileError::tooLarge:
                return "Larger than " + std::to_string(kIniFileSizeLimit / (1024 * 1024)) +
                       " MiB, the most a rule file may hold";
        }
        // An error_code may hold any int, so values outside the enumeration end here.
        return "Unknown error " + std::to_string(aCondition);
    }
};

}  // namespace

const std::error_category& iniFileCategory() noexcept {
    // Categories compare by address, so every code must refer to this one object.
    static const IniFileCategory category;
    return category;
}

}  // namespace platform
