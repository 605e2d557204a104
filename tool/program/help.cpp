#include "tool/program/help.h"

#include <algorithm>

#include "platform/file_system.h"
#include "platform/manual_pages.h"
#include "platform/text_encoding.h"
#include "tool/rules/display_text.h"
#include "tool/rules/rule.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

constexpr std::u16string_view kModes[] = {
    u"Usage: quelvane [option]",
    u"  (none)          apply each rule of the rule file to the first window it",
    u"                  matches, once",
    u"  /LIST           list the windows as [EXE] - TITLE - {CLASS}: the values",
    u"                  that rules compare",
    u"  /WATCH          apply the rules, then keep running and keep the titles: set",
    u"                  them back when applications change them, rename windows",
    u"                  that come later, read the rule file again when it is saved;",
    u"                  Ctrl+C ends it; a second /WATCH in the same session tells",
    u"                  the running one to resume, if paused, and to read its rule",
    u"                  file again; under Wine an application's own title changes",
    u"                  are not announced, so they are seen only with another event",
    u"  /RELOAD         tell the running /WATCH to read its rule file again",
    u"  /STOP           end the running /WATCH, and wait for it (at most 5 s); it",
    u"                  gives every window it holds its own title back",
    u"  /RESTORE        give every window that still shows a title quelvane wrote",
    u"                  its application's own title back; a running /WATCH is",
    u"                  paused first",
    u"  /CHECK [PATH]   say what a run would do, renaming nothing (a line",
    u"                  \"-- Would rename [EXE] - TITLE - {CLASS} to 'NEW'\" per",
    u"                  window), then what is wrong in the rule file (or PATH),",
    u"                  each on a ** line: unknown keys, broken lines, repeated",
    u"                  sections and keys, bad values, a missing settitle; exit",
    u"                  status 1 for any (a hidden window taken beside shown ones,",
    u"                  or by two sections, is said, not counted); a /WATCH writes",
    u"                  these problems too",
    u"  /JSON           write every window as one JSON document, with why it is or",
    u"                  is not in the list",
    u"  /PICK           wait for a click on a window (Escape or a right click",
    u"                  cancels, at most 60 s) and write a rule section for it, and",
    u"                  nothing else, to standard output (exit status 1 when it",
    u"                  writes none); append it to the rule file named below with",
    u"                  quelvane /PICK >> FILE",
    u"  /RENAME [TITLE] wait for a click on a window (as /PICK) and call it TITLE",
    u"                  from now on: its section goes into the rule file (replacing",
    u"                  the one an earlier /RENAME wrote for it) and the window is",
    u"                  renamed at once; a running /WATCH reads it and holds the",
    u"                  title; an empty TITLE (\"\") removes the section and gives",
    u"                  the window its own title back; without TITLE it asks (on",
    u"                  the terminal, else in a window of its own)",
    u"  /RENAME /ACTIVE [TITLE]          the same for the active window",
    u"  /RENAME /WINDOW HANDLE [TITLE]   the same for the window of a handle as",
    u"                  /JSON writes it (0x...)",
    u"  /VERSION        write the version line alone (also --version)",
    u"  /?, -h, --help  this text",
    u"Options may be written in any letter case.",
    u"On Windows, quelvanew.exe runs /WATCH without a console: it writes its lines",
    u"to a log and shows an icon in the notification area; use quelvane.exe for",
    u"the other options.",
};

constexpr std::size_t kHelpWidth = 79;

// The keys a rule takes from [_default], named from the table of keys.
std::u16string defaultsSentence() {
    std::vector<std::u16string_view> keys;
    for (const RuleKey& key : kRuleKeys) {
        if (key.fromDefaults) keys.push_back(key.name);
    }
    std::u16string sentence = u"Each [section] is a rule; the section [_default] gives every rule defaults for ";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        sentence += (i == 0 ? u"" : i + 1 == keys.size() ? u" and " : u", ");
        sentence += keys[i];
    }
    return sentence + u". The keys:";
}

// aText in lines of at most kHelpWidth characters, broken at spaces.
std::vector<std::u16string> wrappedHelpText(std::u16string_view aText) {
    std::vector<std::u16string> lines{u""};
    std::size_t start = 0;
    while (start < aText.size()) {
        const std::size_t end = std::min(aText.find(u' ', start), aText.size());
        const std::u16string_view word = aText.substr(start, end - start);
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > kHelpWidth) lines.emplace_back();
        if (!lines.back().empty()) lines.back() += u' ';
        lines.back() += word;
        start = end + 1;
    }
    return lines;
}

constexpr std::u16string_view kRuleKeyLines[] = {
    u"  exe=NAME        file name of the window's executable, e.g. notepad.exe",
    u"  title=TEXT      the window's whole title; (untitled) for a window without one",
    u"  class=NAME      the window's class name",
    u"  instance=NAME   X11: the instance part of WM_CLASS (xterm -name NAME)",
    u"  role=NAME       X11: WM_WINDOW_ROLE (Windows has neither: no rule takes",
    u"                  a window by them there)",
    u"  cmdline=TEXT    the command line its process was started with",
    u"  notexe=NAME     an executable the rule must not take, compared as exe is; a",
    u"                  window is taken when every criterion matches and no",
    u"                  exclusion does",
    u"  nottitle=TEXT   a title the rule must not take",
    u"  notclass=NAME   a class the rule must not take",
    u"  notinstance=NAME  an X11 instance the rule must not take",
    u"  notrole=NAME    an X11 role the rule must not take",
    u"  notcmdline=TEXT a command line the rule must not take",
    u"  match=wildcard  * in exe, title, class and cmdline stands for any run of",
    u"                  characters, ? for one; match=exact (the default) compares",
    u"                  whole values; match=regex searches for a regular expression",
    u"                  (RE2), and %NAME% in settitle is what (?P<NAME>...) took",
    u"  windows=all     rename every matching window, also those alike that /LIST",
    u"                  leaves out; windows=first (the default) renames the first,",
    u"                  or the one of those alike that only it matches (cmdline)",
    u"  hidden=skip     only windows that are shown are candidates (on Windows:",
    u"                  visible and not cloaked); hidden=include (the default) takes",
    u"                  hidden windows too",
    u"  settitle=TEXT   the new title; %title%, %exe%, %class%, %instance% and",
    u"                  %role% in it stand for the window's own, %n% for its",
    u"                  number among the windows the rule renames, %pid% for its",
    u"                  process id, %cmdline% for its command line; %host%, %user%",
    u"                  and %env:NAME% for this machine's host name, the user and",
    u"                  the environment variable NAME",
    u"Values compare without regard to the case of the letters a-z. Of the windows",
    u"a rule matches, the first in /LIST's order is renamed.",
};

constexpr std::u16string_view kExitStatus[] = {
    u"Exit status: 0 when the run ends, whatever the rules' outcomes; 1 when the",
    u"desktop cannot be reached, or /CHECK finds a problem, or /PICK or /RENAME is",
    u"cancelled or fails; 2 for an unknown option, a second option or an argument",
    u"the option does not take; non-zero",
    u"when standard output cannot be written.",
};

std::vector<std::u16string> helpAround(const std::vector<std::u16string>& someRuleFileLines,
                                       const std::filesystem::path& anApplicationDirectory) {
    std::vector<std::u16string> lines(std::begin(kModes), std::end(kModes));
    lines.emplace_back();
    lines.insert(lines.end(), someRuleFileLines.begin(), someRuleFileLines.end());
    lines.emplace_back();
    const std::vector<std::u16string> defaults = wrappedHelpText(defaultsSentence());
    lines.insert(lines.end(), defaults.begin(), defaults.end());
    lines.insert(lines.end(), std::begin(kRuleKeyLines), std::end(kRuleKeyLines));
    lines.emplace_back();
    lines.insert(lines.end(), std::begin(kExitStatus), std::end(kExitStatus));
    // The path is the system's bytes: shown as window texts are.
    if (const auto manual = platform::manualLine(anApplicationDirectory)) lines.push_back(displayText(*manual));
    return lines;
}

}  // namespace

std::vector<std::u16string> helpLines(const RuleFileLocation& aRuleFile,
                                      const std::filesystem::path& anApplicationDirectory) {
    std::vector<std::u16string> ruleFile{aRuleFile.candidates.size() == 1
                                             ? u"Rule file:"
                                             : u"Rule file, the first of these that exists:"};
    for (std::size_t i = 0; i < aRuleFile.candidates.size(); ++i) {
        // A path is the system's bytes: shown as /LIST shows window texts, one line whatever it holds.
        ruleFile.push_back(u"  " + displayText(platform::displayPath(aRuleFile.candidates[i])) +
                           (aRuleFile.found == i  ? u" - used"
                            : aRuleFile.found && *aRuleFile.found < i ? u" - not read"  // there or not
                                                  : u" - not found"));
    }
    return helpAround(ruleFile, anApplicationDirectory);
}

std::vector<std::u16string> helpLines(std::u16string_view aWhyNoRuleFile) {
    return helpAround({u"Rule file: not known - " + std::u16string(aWhyNoRuleFile)}, {});
}

void writeHelp(const ExecutablePathSource& anExecutablePath, platform::LineWriter& anOutput) {
    const ApplicationDirectory directory = findApplicationDirectory(anExecutablePath);
    const std::vector<std::u16string> lines =
        directory.path ? helpLines(locateRuleFile(*directory.path), *directory.path)
                       : helpLines(u"could not find the application directory - " + directory.whyUnknown);
    for (const std::u16string& line : lines) anOutput.writeLine(line);
}

}  // namespace quelvane
