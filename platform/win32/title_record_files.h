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
#include <string>
#include <string_view>

#include "platform/desktop.h"

namespace platform::win32 {

class TitleRecordFiles {
public:
    // The records of this user, in %LOCALAPPDATA%\quelvane\titles; without a
    // place for them, none are kept, and unavailable() says why.
    TitleRecordFiles();
    // In aDirectory, made when missing (for tests).
    explicit TitleRecordFiles(const std::filesystem::path& aDirectory);

    std::optional<TitleRecord> read(HWND aWindow) const;
    // The first write of a process also drops the records no window can
    // claim any more: so they do not pile up, one for every window a plain
    // run renamed that closed since. Only files of the records' own names
    // (and their temporary parts) are ever removed, never a link, and
    // nothing at all in a folder that is itself a link to somewhere else.
    bool write(HWND aWindow, const TitleRecord& aRecord) const;
    void erase(HWND aWindow) const;
    // Why no record can be kept; nullopt when they can.
    const std::optional<std::u16string>& unavailable() const { return fUnavailable; }

private:
    void open(std::filesystem::path aDirectory);
    std::filesystem::path fileOf(HWND aWindow) const;
    void pruneOnce() const;

    std::optional<std::filesystem::path> fDirectory;
    std::optional<std::u16string> fUnavailable;
    bool fLinked = false;  // the folder is a link (junction or symbolic link): nothing is pruned in it
    DWORD fSession = 0;
    mutable bool fPruned = false;
};

// Whether aName is a record's (s<session>-<hex>.rec) or one's temporary part
// (that and .<process id>.part): the only files pruning may remove.
bool isRecordFileName(std::wstring_view aName);

}  // namespace platform::win32
