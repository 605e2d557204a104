// Lines to standard output as a Windows console program writes them: to a
// console as UTF-16 text, so that every character of a title shows whatever
// the console's code page; to a file or pipe in the ANSI code page, which
// scripts reading the output expect. Lines end in CR LF; every write is
// checked.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/line_writer.h"
#include "platform/text_encoding.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

[[noreturn]] void throwWriteError(DWORD anError) { win32::throwWindowsError(anError, "write to standard output"); }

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

void writeToConsole(HANDLE aConsole, std::u16string_view aLine) {
    std::size_t written = 0;
    while (written < aLine.size()) {
        // Consoles take limited writes: a few thousand characters at a time,
        // never half a surrogate pair.
        std::size_t chunk = std::min<std::size_t>(aLine.size() - written, 8192);
        if (written + chunk < aLine.size() && IS_HIGH_SURROGATE(aLine[written + chunk - 1])) --chunk;
        DWORD done = 0;
        if (!WriteConsoleW(aConsole, win32::wideData(aLine.substr(written)), static_cast<DWORD>(chunk), &done, nullptr)) {
            throwWriteError(GetLastError());
        }
        if (done == 0) throwWriteError(ERROR_WRITE_FAULT);
        written += done;
    }
}

void writeToFile(HANDLE aFile, std::string_view someBytes) {
    std::size_t written = 0;
    while (written < someBytes.size()) {
        DWORD chunk = 0;
        if (!WriteFile(aFile, someBytes.data() + written, static_cast<DWORD>(someBytes.size() - written), &chunk,
                       nullptr)) {
            throwWriteError(GetLastError());
        }
        if (chunk == 0) throwWriteError(ERROR_WRITE_FAULT);
        written += chunk;
    }
}

}  // namespace

void StdoutLineWriter::writeLine(std::u16string_view aLine) {
    if (fMissing) throwWriteError(ERROR_INVALID_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    std::u16string line(aLine);
    line += u"\r\n";
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode)) {
        writeToConsole(output, line);
    } else {
        writeToFile(output, encode(line, CP_ACP));
    }
}

void StdoutLineWriter::writeUtf8(std::string_view aBytes) {
    if (fMissing) throwWriteError(ERROR_INVALID_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // A console shows characters, not bytes: there the text goes as UTF-16,
    // as every line does. A file or pipe gets the bytes unchanged, with no
    // code page and no line-end translation in between.
    if (GetConsoleMode(output, &mode)) {
        writeToConsole(output, fromUtf8(aBytes));
    } else {
        writeToFile(output, aBytes);
    }
}

}  // namespace platform
