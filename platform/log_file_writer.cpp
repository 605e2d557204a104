#include "platform/log_file_writer.h"

#include <ctime>
#include <system_error>

#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

std::u16string describe(const std::filesystem::path& aFile, const std::system_error& anError) {
    return u"cannot write " + displayPath(aFile) + u" - " + errorText(anError);
}

}  // namespace

std::string localTimestamp() {
    const std::time_t now = std::time(nullptr);
    // The tool has one thread: localtime's shared buffer is safe here.
    const std::tm* local = std::localtime(&now);
    char text[32] = "";
    if (local == nullptr || std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", local) == 0) return "";
    return text;
}

LogFileWriter::LogFileWriter(std::filesystem::path aFile, std::string aLineEnd, std::uintmax_t aLimit)
    : fFile(std::move(aFile)), fLineEnd(std::move(aLineEnd)), fLimit(aLimit) {
    open();
}

void LogFileWriter::open() {
    std::error_code error;
    std::filesystem::create_directories(fFile.parent_path(), error);
    try {
        fLog.emplace(fFile);
    } catch (const std::system_error& anError) {
        fLog.reset();
        fProblem = describe(fFile, anError);
    }
}

// The old file replaces any older one; when it cannot be moved aside (held
// open by another program on Windows, say), writing goes on where it was.
void LogFileWriter::startAfresh() {
    fLog.reset();
    std::filesystem::path old = fFile;
    old += ".1";
    std::error_code error;
    std::filesystem::remove(old, error);
    std::filesystem::rename(fFile, old, error);
    open();
}

void LogFileWriter::writeLine(std::u16string_view aLine) {
    const std::string line = localTimestamp() + " " + toUtf8(aLine) + fLineEnd;
    if (!fLog) open();
    if (!fLog) return;
    try {
        // The size is the file's own: another keeper may write to it too.
        const std::uintmax_t size = fLog->size();
        if (size > 0 && size + line.size() > fLimit) {
            startAfresh();
            if (!fLog) return;
        }
        fLog->append(line);
        fProblem.clear();
    } catch (const std::system_error& anError) {
        fProblem = describe(fFile, anError);
        // Opened again for the next line: the disk may have room by then.
        fLog.reset();
    }
}

}  // namespace platform
