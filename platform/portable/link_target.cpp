#include "platform/portable/link_target.h"

#include <system_error>

namespace platform {

std::optional<std::filesystem::path> followLinks(const std::filesystem::path& aPath) {
    // Linux gives up after 40 links on one path (ELOOP): the same bound here.
    constexpr int kMaximumHops = 40;
    std::filesystem::path path = aPath;
    for (int hops = 0; hops < kMaximumHops; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

}  // namespace platform
