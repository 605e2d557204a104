#include "platform/log_file_writer.h"

#include <cerrno>
#include <ctime>
#include <system_error>

#include "platform/file_system.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

std::u16string describe(const std::filesystem::path& aFile, const std::string& aReason) {
    return u"cannot write " + displayPath(aFile) + u" - " + fromUtf8(aReason);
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
    fStream = std::ofstream(fFile, std::ios::binary | std::ios::app);
    if (!fStream) {
        fProblem = describe(fFile, std::generic_category().message(errno));
        return;
    }
    fSize = std::filesystem::file_size(fFile, error);
    if (error) fSize = 0;
}

// The old file replaces any older one; when it cannot be moved aside (held
// open by another program on Windows, say), writing goes on where it was.
void LogFileWriter::startAfresh() {
    fStream.close();
    std::filesystem::path old = fFile;
    old += ".1";
    std::error_code error;
    std::filesystem::remove(old, error);
    std::filesystem::rename(fFile, old, error);
    open();
}

void LogFileWriter::writeLine(std::u16string_view aLine) {
    const std::string line = localTimestamp() + " " + toUtf8(aLine) + fLineEnd;
    if (fStream && fSize > 0 && fSize + line.size() > fLimit) startAfresh();
    if (!fStream) open();
    if (!fStream) return;
    fStream.write(line.data(), static_cast<std::streamsize>(line.size()));
    fStream.flush();
    if (!fStream) {
        fProblem = describe(fFile, "the write failed");
        // Opened again for the next line: the disk may have room by then.
        fStream = std::ofstream();
        return;
    }
    fSize += line.size();
    fProblem.clear();
}

}  // namespace platform
