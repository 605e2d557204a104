// UTF-8 bytes to standard output unchanged: straight to the handle, so no code
// page and no text-mode line-end translation touches them.
#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/line_writer.h"

namespace platform {
namespace {

[[noreturn]] void throwWriteError(DWORD anError) {
    throw std::system_error(static_cast<int>(anError), std::system_category(), "write to standard output");
}

}  // namespace

void StdoutLineWriter::writeUtf8(std::string_view aBytes) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    std::size_t written = 0;
    while (written < aBytes.size()) {
        const auto portion = static_cast<DWORD>(std::min<std::size_t>(aBytes.size() - written, 1u << 20));
        DWORD chunk = 0;
        if (!WriteFile(output, aBytes.data() + written, portion, &chunk, nullptr)) throwWriteError(GetLastError());
        if (chunk == 0) throwWriteError(ERROR_WRITE_FAULT);
        written += chunk;
    }
}

}  // namespace platform
