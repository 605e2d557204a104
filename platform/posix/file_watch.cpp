#include "platform/posix/file_watch.h"

#include <sys/inotify.h>

#include <cstring>
#include <string_view>

#include "platform/posix/errno_error.h"

namespace platform::posix {
namespace {

// IN_MODIFY too: a file still being written is read only once it settles.
constexpr uint32_t kFileChanges =
    IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
// About the directory itself, or the watch as a whole: no name to filter by.
constexpr uint32_t kDirectoryChanges = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW | IN_UNMOUNT;
// On a parent of a directory that does not exist yet: anything made, moved
// in or gone there may be a step towards it.
constexpr uint32_t kParentChanges = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;

}  // namespace

FileWatch::FileWatch(const std::vector<std::filesystem::path>& someFiles)
    : fDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!fDescriptor) throwErrno("inotify_init1");
    for (const std::filesystem::path& file : someFiles) {
        std::filesystem::path directory = file.parent_path();
        if (directory.empty()) directory = ".";
        fTargets.push_back(Target{directory, file.filename().string(), false});
    }
    arm(true);
}

void FileWatch::arm(bool aFirstMustWork) {
    for (std::size_t index = 0; index < fTargets.size(); ++index) {
        Target& target = fTargets[index];
        if (target.watched) continue;
        // The same mask for every file directory: a second watch on one
        // directory replaces the first one's mask.
        const int watch = inotify_add_watch(fDescriptor.get(), target.directory.c_str(),
                                            kFileChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD);
        if (watch >= 0) {
            target.watched = true;
            fDirectoryOf[watch].push_back(index);
            continue;
        }
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) {
            if (index == 0 && aFirstMustWork) {
                throw std::system_error(error, std::generic_category(), "cannot watch " + target.directory.string());
            }
            continue;
        }
        // Not there yet: wait for it on the nearest parent that is.
        for (std::filesystem::path parent = target.directory.parent_path(); !parent.empty();
             parent = parent.parent_path()) {
            if (inotify_add_watch(fDescriptor.get(), parent.c_str(), kParentChanges) >= 0) break;
            if (errno != ENOENT && errno != ENOTDIR) break;
            if (parent == parent.root_path()) break;
        }
    }
}

bool FileWatch::takeTouched() {
    bool touched = false;
    bool rearm = false;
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
            offset = nameOffset + event.len;
            const auto targets = fDirectoryOf.find(event.wd);
            if (targets == fDirectoryOf.end() || (event.mask & IN_Q_OVERFLOW) != 0) {
                // A parent of a directory not there yet, or events lost.
                touched = true;
                rearm = true;
                continue;
            }
            if ((event.mask & kDirectoryChanges) != 0) {
                touched = true;
                if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
                    // The directory went: wait for it again on its parent.
                    for (const std::size_t index : targets->second) fTargets[index].watched = false;
                    inotify_rm_watch(fDescriptor.get(), event.wd);
                    fDirectoryOf.erase(targets);
                    rearm = true;
                }
                continue;
            }
            if ((event.mask & IN_ISDIR) != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                // A directory made here may be one on the way to another file.
                touched = true;
                rearm = true;
                continue;
            }
            if ((event.mask & kFileChanges) != 0 && event.len > 0) {
                // The name is padded with zero bytes up to event.len.
                const std::string_view padded(buffer + nameOffset, event.len);
                const std::string_view name = padded.substr(0, padded.find('\0'));
                for (const std::size_t index : targets->second) {
                    if (fTargets[index].name == name) touched = true;
                }
            }
        }
    }
    if (rearm) arm(false);
    return touched;
}

}  // namespace platform::posix
