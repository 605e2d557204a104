// Reading an INI file: the section names in file order, and a key's value in a
// section with a default for an absent key. Section and key names are matched
// without regard to letter case. On Windows this is the profile-string
// service; elsewhere a reader of our own that reads files the same way.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Values are read through a buffer of this many UTF-16 units.
inline constexpr std::size_t kIniValueBuffer = 2048;

class IniFile {
public:
    virtual ~IniFile() = default;

    // Every section header's name, in file order, repeated ones included.
    virtual std::vector<std::u16string> sectionNames() const = 0;

    // The value of aKey in the first section named aSection, at most
    // kIniValueBuffer - 1 units; aDefault when the section or key is absent.
    virtual std::u16string readString(std::u16string_view aSection, std::u16string_view aKey,
                                      std::u16string_view aDefault) const = 0;
};

// Opens the INI file at aPath. Throws std::system_error, with the system's
// reason, when the file cannot be read.
std::unique_ptr<IniFile> openIniFile(const std::u16string& aPath);

}  // namespace platform
