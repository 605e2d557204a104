// The editors the keeper opened on its rule file, so that it never opens a
// second one beside the first: a second editor's save, or the first's after
// a section was written meanwhile, would drop what the other holds. Used
// from the tray's thread and from the threads that pick windows.
#pragma once

#include <windows.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/win32/unique_handle.h"

namespace platform::win32 {

class RuleFileEditors {
public:
    // Whether an editor this keeper started on aFile still runs.
    bool isOpen(const std::filesystem::path& aFile);

    // Brings the editor already open on aFile to the front, or opens one as
    // the user's shell does for aVerb (falling back to "open", then to
    // Notepad); false when none could be started.
    bool open(const std::filesystem::path& aFile, const wchar_t* aVerb);

private:
    struct Editor {
        std::filesystem::path file;
        UniqueHandle process;
    };
    // The entry of a running editor on aFile; ended ones are dropped. With fGuard held.
    Editor* runningOn(const std::filesystem::path& aFile);

    std::mutex fGuard;
    std::vector<Editor> fEditors;
};

}  // namespace platform::win32
