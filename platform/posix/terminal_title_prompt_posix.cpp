// The title prompt on a terminal: the question and the current title on one
// line, the title shown selected (reverse video) until the first key, as in
// a dialog: typing replaces it, Backspace clears it, an arrow key or End
// keeps it for editing at its end. Enter confirms; Escape, Ctrl+C, Ctrl+D
// on an empty line or the end of the input cancel. The terminal is put back
// as it was whatever happens.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/desktop.h"
#include "platform/posix/errno_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/text_encoding.h"
#include "platform/title_prompt.h"

namespace platform {
namespace {

// No title is longer than a window's whole title: what is typed past it is dropped.
constexpr std::size_t kLongestAnswer = 4 * kLongestWholeTitle;
// How long the bytes of one key's escape sequence may take to follow its Escape.
constexpr int kEscapeSequenceMs = 50;

// The terminal in the mode a prompt reads keys in, while the object lives.
class RawTerminal {
public:
    explicit RawTerminal(int aTerminal) : fTerminal(aTerminal) {
        if (tcgetattr(fTerminal, &fSaved) != 0) posix::throwErrno("tcgetattr");
        termios raw = fSaved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(fTerminal, TCSAFLUSH, &raw) != 0) posix::throwErrno("tcsetattr");
    }
    ~RawTerminal() { tcsetattr(fTerminal, TCSAFLUSH, &fSaved); }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    int fTerminal;
    termios fSaved{};
};

// Text as the terminal may show it: control characters as '?', so that a
// title cannot move the cursor or change the terminal.
std::string shownOnTerminal(const std::string& someBytes) {
    std::string shown;
    for (const char byte : someBytes) {
        const auto unit = static_cast<unsigned char>(byte);
        shown += unit < 0x20 || unit == 0x7F ? '?' : byte;
    }
    return shown;
}

// Drops the last character (its UTF-8 bytes) of someBytes.
void dropLastCharacter(std::string& someBytes) {
    while (!someBytes.empty()) {
        const auto unit = static_cast<unsigned char>(someBytes.back());
        someBytes.pop_back();
        if ((unit & 0xC0) != 0x80) break;
    }
}

class TerminalTitlePrompt final : public TitlePrompt {
public:
    TerminalTitlePrompt(int anInput, posix::UniqueFd anOutput) : fInput(anInput), fOutput(std::move(anOutput)) {}

    std::optional<std::u16string> ask(std::u16string_view aQuestion, std::u16string_view aDefault) override {
        const RawTerminal raw(fInput);
        const std::string question = shownOnTerminal(toUtf8(aQuestion));
        std::string answer = toUtf8(aDefault);
        bool selected = !answer.empty();
        const auto redraw = [&] {
            const std::string shown = shownOnTerminal(answer);
            write("\r\033[K" + question + ": " + (selected ? "\033[7m" + shown + "\033[0m" : shown));
        };
        redraw();
        for (;;) {
            const std::optional<unsigned char> key = readByte(-1);
            if (!key || *key == 0x03 || (*key == 0x04 && answer.empty())) return cancelled();
            if (*key == '\r' || *key == '\n') {
                write("\r\n");
                return fromUtf8(answer);
            }
            if (*key == 0x1B) {
                // A key's escape sequence follows at once; Escape alone cancels.
                const std::optional<unsigned char> next = readByte(kEscapeSequenceMs);
                if (!next) return cancelled();
                if (*next == '[' || *next == 'O') {
                    skipSequence();
                    selected = false;  // an arrow, End...: the title is kept to edit
                }
            } else if (*key == 0x7F || *key == 0x08) {
                if (selected) answer.clear();
                dropLastCharacter(answer);
                selected = false;
            } else if (*key == 0x15) {  // Ctrl+U
                answer.clear();
                selected = false;
            } else if (*key >= 0x20) {
                if (selected) answer.clear();
                selected = false;
                if (answer.size() < kLongestAnswer) answer += static_cast<char>(*key);
            }
            redraw();
        }
    }

private:
    std::optional<std::u16string> cancelled() {
        write("\r\n");
        return std::nullopt;
    }

    // One byte of input; nullopt at its end, or when none comes within aWaitMs (-1: no limit).
    std::optional<unsigned char> readByte(int aWaitMs) {
        if (aWaitMs >= 0) {
            pollfd ready{fInput, POLLIN, 0};
            if (posix::retryInterrupted([&] { return ::poll(&ready, 1, aWaitMs); }) <= 0) return std::nullopt;
        }
        unsigned char byte = 0;
        const ssize_t read = posix::retryInterrupted([&] { return ::read(fInput, &byte, 1); });
        if (read <= 0) return std::nullopt;
        return byte;
    }

    // The rest of an escape sequence: parameters up to its final byte.
    void skipSequence() {
        for (int i = 0; i < 16; ++i) {
            const std::optional<unsigned char> byte = readByte(kEscapeSequenceMs);
            if (!byte || (*byte >= 0x40 && *byte <= 0x7E)) return;
        }
    }

    void write(const std::string& someBytes) {
        std::string_view rest(someBytes);
        while (!rest.empty()) {
            const ssize_t written = posix::retryInterrupted([&] { return ::write(fOutput.get(), rest.data(), rest.size()); });
            if (written <= 0) return;  // the prompt is a courtesy: the answer still counts
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    int fInput;
    posix::UniqueFd fOutput;
};

}  // namespace

std::unique_ptr<TitlePrompt> openTerminalTitlePrompt() {
    if (!::isatty(STDIN_FILENO)) return nullptr;
    // The terminal itself: standard output may be a file or a pipe.
    posix::UniqueFd terminal(::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!terminal) terminal = posix::UniqueFd(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    return std::make_unique<TerminalTitlePrompt>(STDIN_FILENO, std::move(terminal));
}

}  // namespace platform
