// Reading an INI file: the section names in file order, and a key's value in a
// section with a default for an absent key. Section and key names are matched
// without regard to letter case. On Windows this is the profile-string
// service; elsewhere a reader of our own that reads files the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// Values are read through a buffer of this many UTF-16 units.
inline constexpr std::size_t kIniValueBuffer = 2048;

// No INI file larger than this is read: rules never need as much, and the
// file is untrusted.
inline constexpr std::uintmax_t kIniFileSizeLimit = 64 * 1024 * 1024;

class IniFile {
public:
    virtual ~IniFile() = default;

    // Every section header's name, in file order, repeated ones included.
    virtual std::vector<std::u16string> sectionNames() const = 0;

    // The same names handed to aVisit one by one, for a file of millions of
    // sections: a reader that keeps its text lends each name, the others
    // copy them all first. A name lives as long as the call.
    virtual void forEachSectionName(const std::function<void(std::u16string_view)>& aVisit) const {
        for (const std::u16string& name : sectionNames()) aVisit(name);
    }

    // The value of aKey in the first section named aSection, at most
    // kIniValueBuffer - 1 units. When the section or key is absent, or the
    // key's first line has no "=", aDefault as the profile service hands a
    // default back: trailing spaces dropped (all but the first character's),
    // then one pair of enclosing quotes removed.
    virtual std::u16string readString(std::u16string_view aSection, std::u16string_view aKey,
                                      std::u16string_view aDefault) const = 0;
};

// Why a file that is there is not read as an INI file.
enum class IniFileError { notARegularFile = 1, tooLarge };
const std::error_category& iniFileCategory() noexcept;
inline std::error_code make_error_code(IniFileError anError) noexcept {
    return {static_cast<int>(anError), iniFileCategory()};
}

// Opens the INI file at aPath: only a regular file of at most
// kIniFileSizeLimit bytes, checked on the opened file before any read, and
// opened so that a FIFO or device cannot block. Throws std::system_error
// when it cannot be read: with the system's reason, or an IniFileError.
std::unique_ptr<IniFile> openIniFile(const std::filesystem::path& aPath);

// The bytes of the file at aPath, opened and checked as openIniFile does: for
// telling whether a rule file has changed when its size and time look the
// same (time stamps may be as coarse as seconds). Throws as openIniFile does.
std::string readIniFileBytes(const std::filesystem::path& aPath);

// An INI file read from bytes read before (readIniFileBytes), taken as
// openIniFile takes the file: for what must all come from one version of a
// file that may be saved again at any moment. Throws std::system_error when
// the bytes cannot be handed to the reader. The bytes are let go once the
// reader has its own text, before it parses it.
std::unique_ptr<IniFile> iniFileFromBytes(std::string someBytes);

// someBytes as this platform's reader decodes a file: UTF-16 or UTF-8 after
// a byte-order mark; without one, UTF-8 off Windows and the ANSI code page on
// Windows (see iniFileCodePage).
std::u16string decodeIniFileBytes(std::string_view someBytes);

// The code page the reader reads a file without a byte-order mark in, when
// that is not UTF-8 (on Windows, the ANSI code page, unless the system uses
// UTF-8 for it); nullopt when such a file is read as UTF-8.
std::optional<unsigned> iniFileCodePage();

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::IniFileError> : std::true_type {};
