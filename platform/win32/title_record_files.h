// Title records on Windows. A window has no place of its own that another
// process can write text to (window properties hold one pointer-sized value,
// and global atoms are a small session-wide table that must not leak), so a
// record is a small file per window in %LOCALAPPDATA%\quelvane\titles, named
// by the logon session and the window handle, and holding the owning process
// and its start time: a handle given to another window later, in another
// process, finds a record that is not its own and drops it. Written whole
// under another name and renamed over the old one, a record is never read
// half-written by a second run.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

#include "platform/desktop.h"

namespace platform::win32 {

class TitleRecordFiles {
public:
    // The records of this user; without a place for them, none are kept.
    TitleRecordFiles();

    std::optional<TitleRecord> read(HWND aWindow) const;
    // The first write of a process also drops the records no window can
    // claim any more: so they do not pile up, one for every window a plain
    // run renamed that closed since.
    bool write(HWND aWindow, const TitleRecord& aRecord) const;
    void erase(HWND aWindow) const;

private:
    std::filesystem::path fileOf(HWND aWindow) const;
    void pruneOnce() const;

    std::optional<std::filesystem::path> fDirectory;
    DWORD fSession = 0;
    mutable bool fPruned = false;
};

}  // namespace platform::win32
