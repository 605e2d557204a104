// Lines to standard output as a Windows console program writes them: in the
// console's output code page when it is a console, else in the ANSI code page,
// ended by CR LF, every write checked.
#include <windows.h>

#include <string>
#include <system_error>

#include "platform/line_writer.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

[[noreturn]] void throwWriteError(DWORD anError) {
    throw std::system_error(static_cast<int>(anError), std::system_category(), "write to standard output");
}

std::string encode(std::u16string_view aText, UINT aCodePage) {
    if (aText.empty()) return {};
    const int size = WideCharToMultiByte(aCodePage, 0, win32::wideData(aText), static_cast<int>(aText.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) throwWriteError(GetLastError());
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(aCodePage, 0, win32::wideData(aText), static_cast<int>(aText.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

}  // namespace

void StdoutLineWriter::writeLine(std::u16string_view aLine) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    const UINT codePage = GetConsoleMode(output, &mode) ? GetConsoleOutputCP() : CP_ACP;
    std::u16string line(aLine);
    line += u"\r\n";
    const std::string bytes = encode(line, codePage);
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD chunk = 0;
        if (!WriteFile(output, bytes.data() + written, static_cast<DWORD>(bytes.size() - written), &chunk, nullptr)) {
            throwWriteError(GetLastError());
        }
        if (chunk == 0) throwWriteError(ERROR_WRITE_FAULT);
        written += chunk;
    }
}

}  // namespace platform
