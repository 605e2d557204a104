// main on POSIX: UTF-8 arguments, and a closed pipe that must not kill.
#include <csignal>

#include "platform/command_line.h"
#include "tool/program/main.h"

int main(int argc, char** argv) {
    // A closed pipe must fail the write with EPIPE, not kill the process unseen.
    std::signal(SIGPIPE, SIG_IGN);
    return quelvane::runOnThisDesktop(platform::commandLineArguments(argc, argv));
}
