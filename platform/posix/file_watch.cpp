#include "platform/posix/file_watch.h"

#include <sys/inotify.h>

#include <cstring>
#include <string_view>

#include "platform/posix/errno_error.h"

namespace platform::posix {
namespace {

constexpr uint32_t kFileChanges =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
// About the directory itself, or the watch as a whole: no name to filter by.
constexpr uint32_t kDirectoryChanges = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW | IN_UNMOUNT;

}  // namespace

FileWatch::FileWatch(const std::filesystem::path& aFile)
    : fDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), fName(aFile.filename().string()) {
    if (!fDescriptor) throwErrno("inotify_init1");
    std::filesystem::path directory = aFile.parent_path();
    if (directory.empty()) directory = ".";
    if (inotify_add_watch(fDescriptor.get(), directory.c_str(),
                          kFileChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
        throwErrno("cannot watch " + directory.string());
    }
}

bool FileWatch::takeTouched() {
    bool touched = false;
    // Room for many events at once; the kernel never splits one.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = read(fDescriptor.get(), buffer, sizeof(buffer));
        if (count <= 0) break;
        const auto size = static_cast<std::size_t>(count);
        for (std::size_t offset = 0; offset + sizeof(inotify_event) <= size;) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof(event));
            const std::size_t nameOffset = offset + sizeof(inotify_event);
            if (event.len > size - nameOffset) break;
            if ((event.mask & kDirectoryChanges) != 0) {
                touched = true;
            } else if ((event.mask & kFileChanges) != 0 && event.len > 0) {
                // The name is padded with zero bytes up to event.len.
                const std::string_view padded(buffer + nameOffset, event.len);
                if (padded.substr(0, padded.find('\0')) == fName) touched = true;
            }
            offset = nameOffset + event.len;
        }
    }
    return touched;
}

}  // namespace platform::posix
