// The program's command line, read at start-up before Qt comes up, so that
// the options every Linux program answers work without a display: --help
// and --version, and a line and status 2 for anything not understood. Qt's
// own options (-platform, -display, -style …) are read too and handed on to
// Qt as Qt takes them. The program itself has no other options: what it
// records and from which camera, the manual page and the environment say.
#pragma once

#include <string>
#include <vector>

namespace vcl {

struct CommandLine {
    enum class Action {
        Run,     // start the program with qtArguments
        Help,    // print HelpText and end, status 0
        Version, // print VersionText and end, status 0
        Refuse,  // say `problem` in one line and end, status 2
    };
    Action action = Action::Run;
    std::string program;                  // argv[0]'s last component, "orvika" without one
    std::vector<std::string> qtArguments; // argv[0], then Qt's own options as Qt reads them
    std::string platform;                 // the -platform given, empty when none
    std::string display;                  // the -display given (X11), empty when none
    std::string problem;                  // for Refuse: "unknown option '--x'; try 'orvika --help'"
};

CommandLine ReadCommandLine(int argc, char** argv);

std::string HelpText(const std::string& program);
std::string VersionText();

} // namespace vcl
