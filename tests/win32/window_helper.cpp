#include "tests/win32/window_helper.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/desktop_watch.h"
#include "platform/win32/last_error.h"
#include "platform/win32/win32_desktop.h"

namespace quelvane::win32test {
namespace {

using platform::win32::throwLastError;
using platform::win32::UniqueHandle;

// ---- the helper's side

constexpr UINT kFightBack = WM_APP + 1;

struct WindowState {
    std::wstring fightWith;
    int setsFromOutside = 0;
};

// One thread: the window procedure and the commands share these.
std::map<HWND, WindowState> gWindowStates;

LRESULT CALLBACK announcingWindowProcedure(HWND aWindow, UINT aMessage, WPARAM aWParam, LPARAM anLParam) {
    if (aMessage == WM_SETTEXT) {
        // Sent by another thread: another process here, quelvane above all.
        const bool fromOutside = InSendMessage() != FALSE;
        const LRESULT result = DefWindowProcW(aWindow, aMessage, aWParam, anLParam);
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, aWindow, OBJID_WINDOW, CHILDID_SELF);
        const auto found = gWindowStates.find(aWindow);
        if (found != gWindowStates.end() && fromOutside) {
            WindowState& state = found->second;
            ++state.setsFromOutside;
            const auto* text = reinterpret_cast<const wchar_t*>(anLParam);
            if (!state.fightWith.empty() && state.fightWith != text) PostMessageW(aWindow, kFightBack, 0, 0);
        }
        return result;
    }
    if (aMessage == kFightBack) {
        const auto found = gWindowStates.find(aWindow);
        if (found != gWindowStates.end() && !found->second.fightWith.empty()) {
            SetWindowTextW(aWindow, found->second.fightWith.c_str());
        }
        return 0;
    }
    return DefWindowProcW(aWindow, aMessage, aWParam, anLParam);
}

// A window that stores its text and announces nothing, as every window
// does under Wine: on Windows too no event tells of its title changes.
LRESULT CALLBACK silentWindowProcedure(HWND aWindow, UINT aMessage, WPARAM aWParam, LPARAM anLParam) {
    return DefWindowProcW(aWindow, aMessage, aWParam, anLParam);
}

// Standard input read on a thread of its own, so that the main thread can
// keep answering its windows' messages while no command comes.
class CommandReader {
public:
    CommandReader() : fReady(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        if (!fReady) throwLastError("CreateEventW");
        fThread = std::thread([this] { read(); });
    }
    ~CommandReader() { fThread.join(); }  // the helper ends only once its input has
    CommandReader(const CommandReader&) = delete;
    CommandReader& operator=(const CommandReader&) = delete;

    HANDLE ready() const { return fReady.get(); }
    std::optional<std::string> next() {
        const std::lock_guard<std::mutex> lock(fGuard);
        if (fCommands.empty()) return std::nullopt;
        std::string command = std::move(fCommands.front());
        fCommands.pop_front();
        return command;
    }
    bool ended() {
        const std::lock_guard<std::mutex> lock(fGuard);
        return fEnded && fCommands.empty();
    }

private:
    void read() {
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        std::string partial;
        char buffer[1024];
        DWORD count = 0;
        while (ReadFile(input, buffer, sizeof(buffer), &count, nullptr) && count > 0) {
            partial.append(buffer, count);
            std::size_t end = 0;
            {
                const std::lock_guard<std::mutex> lock(fGuard);
                while ((end = partial.find('\n')) != std::string::npos) {
                    std::string line = partial.substr(0, end);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    fCommands.push_back(std::move(line));
                    partial.erase(0, end + 1);
                }
            }
            SetEvent(fReady.get());
        }
        {
            const std::lock_guard<std::mutex> lock(fGuard);
            fEnded = true;
        }
        SetEvent(fReady.get());
    }

    UniqueHandle fReady;
    std::mutex fGuard;
    std::deque<std::string> fCommands;
    bool fEnded = false;
    std::thread fThread;
};

class Helper {
public:
    ~Helper() {
        for (const auto& [name, window] : fWindows) DestroyWindow(window);
    }

    std::string execute(const std::string& aCommand) {
        std::istringstream words(aCommand);
        std::string verb;
        std::string name;
        words >> verb >> name;
        if (verb == "open") {
            std::string windowClass;
            words >> windowClass;
            return create(name, windowClass, nullptr, restOf(words), WS_OVERLAPPEDWINDOW);
        }
        if (verb == "silent") {
            std::string windowClass;
            words >> windowClass;
            return create(name, windowClass, nullptr, restOf(words), WS_OVERLAPPEDWINDOW, silentWindowProcedure);
        }
        if (verb == "child") {
            std::string parent;
            words >> parent;
            return create(name, "QvHelper.Child", windowNamed(parent), restOf(words), WS_CHILD | WS_VISIBLE);
        }
        if (verb == "childof") {
            std::string windowClass;
            std::uintptr_t parent = 0;
            words >> windowClass >> parent;
            return create(name, windowClass, reinterpret_cast<HWND>(parent), restOf(words), WS_CHILD | WS_VISIBLE);
        }
        if (verb == "title") {
            if (!SetWindowTextW(windowNamed(name), restOf(words).c_str())) throwLastError("SetWindowTextW");
            return "ok";
        }
        if (verb == "close") {
            const HWND window = windowNamed(name);
            if (!DestroyWindow(window)) throwLastError("DestroyWindow");
            gWindowStates.erase(window);
            fWindows.erase(name);
            return "ok";
        }
        if (verb == "reparent") {
            std::string parent;
            words >> parent;
            const HWND window = windowNamed(name);
            if (parent.empty()) {
                SetWindowLongPtrW(window, GWL_STYLE, WS_OVERLAPPEDWINDOW);
                SetParent(window, nullptr);
            } else {
                // A name of this helper's, or the handle of any process's window.
                const bool handle = parent.find_first_not_of("0123456789") == std::string::npos;
                SetParent(window, handle ? reinterpret_cast<HWND>(std::stoull(parent)) : windowNamed(parent));
                SetWindowLongPtrW(window, GWL_STYLE, WS_CHILD);
            }
            NotifyWinEvent(EVENT_OBJECT_PARENTCHANGE, window, OBJID_WINDOW, CHILDID_SELF);
            return "ok";
        }
        if (verb == "cloak" || verb == "uncloak") {
            // As Windows' compositor cloaks a window: it stops being shown,
            // with no show or hide event but EVENT_OBJECT_CLOAKED (Wine
            // cloaks nothing and reports no window cloaked, so the style
            // says it).
            const HWND window = windowNamed(name);
            const bool cloak = verb == "cloak";
            const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
            SetWindowLongPtrW(window, GWL_STYLE, cloak ? style & ~LONG_PTR{WS_VISIBLE} : style | WS_VISIBLE);
            NotifyWinEvent(cloak ? 0x8017 : 0x8018, window, OBJID_WINDOW, CHILDID_SELF);  // EVENT_OBJECT_(UN)CLOAKED
            return "ok";
        }
        if (verb == "fight") {
            gWindowStates[windowNamed(name)].fightWith = restOf(words);
            return "ok";
        }
        if (verb == "sets") return "ok " + std::to_string(gWindowStates[windowNamed(name)].setsFromOutside);
        if (verb == "watch") {
            fDesktop = std::make_unique<platform::win32::Win32Desktop>();
            fWatch = fDesktop->watch({std::filesystem::path(fromUtf8(name + restOfRaw(words)))});
            return "ok";
        }
        if (verb == "wait") {
            if (!fWatch) throw std::logic_error("wait before watch");
            const auto deadline = platform::DesktopWatch::Clock::now() + std::chrono::milliseconds(std::stoi(name));
            const platform::WatchReport report = fWatch->wait(deadline);
            return "ok stop=" + std::to_string(report.stopRequested) + " touched=" +
                   std::to_string(report.ruleFileTouched) + " windows=" + std::to_string(report.windows().size());
        }
        throw std::invalid_argument("unknown command: " + aCommand);
    }

private:
    static std::string restOfRaw(std::istringstream& someWords) {
        std::string rest;
        std::getline(someWords, rest);
        return rest;
    }
    static std::wstring restOf(std::istringstream& someWords) {
        std::string rest = restOfRaw(someWords);
        if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        return fromUtf8(rest);
    }

    std::string create(const std::string& aName, const std::string& aClass, HWND aParent, const std::wstring& aTitle,
                       DWORD aStyle, WNDPROC aWindowProcedure = announcingWindowProcedure) {
        registerWindowClass(fromUtf8(aClass), aWindowProcedure);
        const HWND window = CreateWindowExW(0, fromUtf8(aClass).c_str(), aTitle.c_str(), aStyle, 10, 10, 200, 100,
                                            aParent, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr) throwLastError("CreateWindowExW");
        fWindows[aName] = window;
        gWindowStates[window];
        return "ok " + std::to_string(reinterpret_cast<std::uintptr_t>(window));
    }

    HWND windowNamed(const std::string& aName) const {
        const auto found = fWindows.find(aName);
        if (found == fWindows.end()) throw std::invalid_argument("no window " + aName);
        return found->second;
    }

    std::map<std::string, HWND> fWindows;
    std::unique_ptr<platform::Desktop> fDesktop;
    std::unique_ptr<platform::DesktopWatch> fWatch;
};

void reply(const std::string& aLine) {
    const std::string data = aLine + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
}

std::wstring newToken() {
    // Bracketed, so that no token is part of another.
    return L"[" + uniqueName(L"QvHelper") + L"]";
}

}  // namespace

int runAsHelper() {
    CommandReader commands;
    Helper helper;
    for (;;) {
        const HANDLE ready = commands.ready();
        if (MsgWaitForMultipleObjects(1, &ready, FALSE, INFINITE, QS_ALLINPUT) == WAIT_FAILED) return 1;
        // Wine tells a thread of hooks set since it started only with a
        // message it takes; a live application takes them all the time, so
        // take one before every command, or hooks set meanwhile hear nothing.
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        while (const std::optional<std::string> command = commands.next()) {
            try {
                reply(helper.execute(*command));
            } catch (const std::exception& anError) {
                reply(std::string("error ") + anError.what());
            }
        }
        if (commands.ended()) return 0;
    }
}

// ---- the tests' side

WindowHelper::WindowHelper(const std::filesystem::path& anExecutable)
    : fToken(newToken()), fProcess(anExecutable, {fromUtf8(kHelperOption), fToken}) {}

std::string WindowHelper::ask(const std::string& aCommand) {
    fProcess.writeLine(aCommand);
    return waitReport(std::chrono::seconds(30));
}

HWND WindowHelper::open(const std::string& aName, const std::string& aClass, const std::wstring& aTitle) {
    return reinterpret_cast<HWND>(std::stoull(ask("open " + aName + " " + aClass + " " + toUtf8(aTitle))));
}

HWND WindowHelper::openSilent(const std::string& aName, const std::string& aClass, const std::wstring& aTitle) {
    return reinterpret_cast<HWND>(std::stoull(ask("silent " + aName + " " + aClass + " " + toUtf8(aTitle))));
}

HWND WindowHelper::openChild(const std::string& aName, const std::string& aParent, const std::wstring& aTitle) {
    return reinterpret_cast<HWND>(std::stoull(ask("child " + aName + " " + aParent + " " + toUtf8(aTitle))));
}

HWND WindowHelper::openChildOf(const std::string& aName, const std::string& aClass, HWND aParent,
                               const std::wstring& aTitle) {
    return reinterpret_cast<HWND>(std::stoull(ask("childof " + aName + " " + aClass + " " +
                                                  std::to_string(reinterpret_cast<std::uintptr_t>(aParent)) + " " +
                                                  toUtf8(aTitle))));
}

void WindowHelper::setTitle(const std::string& aName, const std::wstring& aTitle) {
    ask("title " + aName + " " + toUtf8(aTitle));
}

void WindowHelper::cloak(const std::string& aName, bool aCloaked) { ask((aCloaked ? "cloak " : "uncloak ") + aName); }

void WindowHelper::close(const std::string& aName) { ask("close " + aName); }

void WindowHelper::reparent(const std::string& aName, const std::string& aParent) {
    ask("reparent " + aName + " " + aParent);
}

void WindowHelper::reparentInto(const std::string& aName, HWND aParent) {
    ask("reparent " + aName + " " + std::to_string(reinterpret_cast<std::uintptr_t>(aParent)));
}

void WindowHelper::fightWith(const std::string& aName, const std::wstring& aTitle) {
    ask("fight " + aName + " " + toUtf8(aTitle));
}

int WindowHelper::titlesSetFromOutside(const std::string& aName) { return std::stoi(ask("sets " + aName)); }

void WindowHelper::watch(const std::wstring& aRuleFile) { ask("watch " + toUtf8(aRuleFile)); }

void WindowHelper::startWait(std::chrono::milliseconds aTimeout) {
    fProcess.writeLine("wait " + std::to_string(aTimeout.count()));
}

std::string WindowHelper::waitReport(std::chrono::milliseconds aTimeout) {
    const std::optional<std::string> answer = fProcess.readLine(aTimeout);
    if (!answer) throw std::runtime_error("the helper did not answer in time");
    if (answer->rfind("ok", 0) != 0) throw std::runtime_error("the helper: " + *answer);
    return answer->size() > 3 ? answer->substr(3) : std::string();
}

}  // namespace quelvane::win32test
