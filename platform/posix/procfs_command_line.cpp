#include "platform/posix/procfs_command_line.h"

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

#include "platform/error_text.h"
#include "platform/posix/bounded_read.h"
#include "platform/text_encoding.h"

namespace platform::posix {
namespace {

// A UTF-8 byte sequence is at most 3 bytes for a UTF-16 unit, so this many
// bytes always give kLongestCommandLine units; the rest of a longer command
// line (Linux allows megabytes) is never read.
constexpr std::size_t kMostBytesRead = 3 * kLongestCommandLine;

std::u16string reasonOf(int anError) {
    switch (anError) {
        case ENOENT:
        case ESRCH:
            return u"gone";
        case EACCES:
        case EPERM:
            return u"access denied";
        default:
            return errorText(std::system_error(anError, std::generic_category()));
    }
}

// Never cuts a surrogate pair in two.
void keepAtMost(std::u16string& aText, std::size_t aLimit) {
    if (aText.size() <= aLimit) return;
    std::size_t kept = aLimit;
    if (aText[kept - 1] >= 0xD800 && aText[kept - 1] <= 0xDBFF) --kept;
    aText.resize(kept);
}

// A zombie (ended, not yet reaped) reads as an empty command line, as a
// kernel thread does: its state in stat tells the two apart.
bool hasEnded(const std::filesystem::path& aProcessDirectory) {
    const BoundedRead read = readAtMost(aProcessDirectory / "stat", 4096);
    if (read.error != 0) return read.error == ENOENT || read.error == ESRCH;
    const std::size_t nameEnd = read.bytes.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= read.bytes.size()) return false;
    const char state = read.bytes[nameEnd + 2];
    return state == 'Z' || state == 'X';
}

}  // namespace

ProcessCommandLine commandLineIn(const std::filesystem::path& aProcessDirectory) {
    BoundedRead read = readAtMost(aProcessDirectory / "cmdline", kMostBytesRead);
    if (read.error != 0) return {{}, reasonOf(read.error)};
    std::string& arguments = read.bytes;
    if (arguments.empty() && hasEnded(aProcessDirectory)) return {{}, u"gone"};
    // Each argument ends in a NUL: zeros before the last one are empty
    // arguments, kept (a process that rewrote its arguments may leave none).
    if (!arguments.empty() && arguments.back() == '\0') arguments.pop_back();
    for (char& byte : arguments) {
        if (byte == '\0') byte = ' ';
    }
    ProcessCommandLine commandLine{fromUtf8(arguments), {}};
    keepAtMost(commandLine.text, kLongestCommandLine);
    return commandLine;
}

std::uint64_t startTimeIn(const std::filesystem::path& aProcessDirectory) {
    const BoundedRead read = readAtMost(aProcessDirectory / "stat", 4096);
    if (read.error != 0) return 0;
    // The name, in parentheses, may hold spaces and parentheses of its own:
    // the fields after it start after the last ")". starttime is field 22,
    // the 20th after the name.
    const std::string_view stat = read.bytes;
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string_view::npos) return 0;
    std::size_t position = nameEnd + 1;
    for (int field = 0; field < 20; ++field) {
        position = stat.find(' ', position);
        if (position == std::string_view::npos) return 0;
        ++position;
    }
    std::uint64_t startTime = 0;
    std::from_chars(stat.data() + position, stat.data() + stat.size(), startTime);
    return startTime;
}

}  // namespace platform::posix
