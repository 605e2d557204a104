#include "tests/win32/test_windows.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "platform/win32/unique_handle.h"

namespace quelvane::win32test {
namespace {

std::filesystem::path gToolUnderTest;

[[noreturn]] void throwLastError(const char* aWhat) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), aWhat);
}

// Keeps this thread's windows answering while waiting for aProcess.
DWORD waitPumping(HANDLE aProcess) {
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &aProcess, FALSE, 60000, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) break;
        if (woken == WAIT_TIMEOUT) {
            TerminateProcess(aProcess, 99);
            throw std::runtime_error("the process under test did not finish within 60 s");
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(aProcess, &exitCode);
    return exitCode;
}

using platform::win32::UniqueHandle;

UniqueHandle inheritableFile(const std::filesystem::path& aPath) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    UniqueHandle file(CreateFileW(aPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
    if (!file) throwLastError("CreateFileW");
    return file;
}

std::string readAll(const std::filesystem::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

DWORD startAndWait(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                   const std::filesystem::path& aWorkingDirectory, HANDLE anOutput, HANDLE anErrors) {
    std::wstring commandLine = L"\"" + anExecutable.wstring() + L"\" " + someArguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = anOutput;
    startup.hStdError = anErrors;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(anExecutable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        aWorkingDirectory.c_str(), &startup, &process)) {
        throwLastError("CreateProcessW");
    }
    const UniqueHandle thread(process.hThread);
    const UniqueHandle child(process.hProcess);
    return waitPumping(child.get());
}

}  // namespace

void registerWindowClass(const std::wstring& aClassName, WNDPROC aWindowProcedure) {
    static std::mutex guard;
    static std::set<std::wstring> registered;
    const std::lock_guard<std::mutex> lock(guard);
    if (!registered.insert(aClassName).second) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = aWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = aClassName.c_str();
    if (!RegisterClassExW(&windowClass)) throwLastError("RegisterClassExW");
}

OwnedWindow::OwnedWindow(const std::wstring& aClassName, const std::wstring& aTitle, DWORD aStyle, DWORD anExStyle) {
    registerWindowClass(aClassName);
    fHandle = CreateWindowExW(anExStyle, aClassName.c_str(), aTitle.c_str(), aStyle, 10, 10, 200, 100, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    if (fHandle == nullptr) throwLastError("CreateWindowExW");
}

OwnedWindow::~OwnedWindow() {
    if (fHandle != nullptr) DestroyWindow(fHandle);
}

std::wstring OwnedWindow::title() const {
    wchar_t buffer[4096];
    const int length = GetWindowTextW(fHandle, buffer, 4096);
    return std::wstring(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

ToolCopy::ToolCopy(const std::filesystem::path& aToolPath) {
    static int copies = 0;
    fDirectory = std::filesystem::temp_directory_path() /
                 (L"quelvane-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++copies));
    std::filesystem::remove_all(fDirectory);
    std::filesystem::create_directories(fDirectory);
    fExecutable = fDirectory / L"quelvane.exe";
    std::filesystem::copy_file(aToolPath, fExecutable);
}

ToolCopy::~ToolCopy() {
    std::error_code ignored;
    std::filesystem::remove_all(fDirectory, ignored);
}

ProcessResult runPumping(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                         const std::filesystem::path& aWorkingDirectory) {
    const auto outputPath = aWorkingDirectory / L"captured-stdout.txt";
    const auto errorsPath = aWorkingDirectory / L"captured-stderr.txt";
    ProcessResult result;
    {
        const UniqueHandle output = inheritableFile(outputPath);
        const UniqueHandle errors = inheritableFile(errorsPath);
        result.exitCode = startAndWait(anExecutable, someArguments, aWorkingDirectory, output.get(), errors.get());
    }
    result.output = readAll(outputPath);
    result.errors = readAll(errorsPath);
    std::filesystem::remove(outputPath);
    std::filesystem::remove(errorsPath);
    return result;
}

ProcessResult runWithClosedStdout(const std::filesystem::path& anExecutable, const std::wstring& someArguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throwLastError("CreatePipe");
    CloseHandle(readEnd);  // nobody will read what the child writes
    const UniqueHandle output(writeEnd);
    const auto directory = anExecutable.parent_path();
    const auto errorsPath = directory / L"captured-stderr.txt";
    ProcessResult result;
    {
        const UniqueHandle errors = inheritableFile(errorsPath);
        result.exitCode = startAndWait(anExecutable, someArguments, directory, output.get(), errors.get());
    }
    result.errors = readAll(errorsPath);
    std::filesystem::remove(errorsPath);
    return result;
}

DWORD runOnThisConsole(const std::filesystem::path& anExecutable, const std::wstring& someArguments,
                       const std::filesystem::path& aWorkingDirectory) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    const UniqueHandle console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    if (!console) throwLastError("CreateFileW CONOUT$");
    return startAndWait(anExecutable, someArguments, aWorkingDirectory, console.get(), console.get());
}

void setToolUnderTest(const std::string& aPath) {
    std::string path = aPath;
    if (!path.empty() && path.front() == '/') path = "Z:" + path;  // Wine maps the Linux root to Z:
    gToolUnderTest = std::filesystem::path(path).make_preferred();
}

std::filesystem::path toolUnderTest() {
    if (gToolUnderTest.empty()) throw std::runtime_error("usage: win32_end_to_end_tests PATH-TO-quelvane.exe");
    return gToolUnderTest;
}

std::wstring ownExeName() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).filename().wstring();
}

std::string toAnsi(const std::wstring& aText) {
    if (aText.empty()) return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, aText.data(), static_cast<int>(aText.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, aText.data(), static_cast<int>(aText.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}  // namespace quelvane::win32test
