// The command line: QCommandLineParser with long options that take one dash
// or two, as Qt's own do ("-platform xcb", "--platform xcb",
// "-style=fusion"), so that Qt's options pass as they always have.
#include "platform/vcl/command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstddef>

namespace {

// Turns argv into a vcl::CommandLine without printing or exiting. ReadCommandLine registers the
// program's own options and Qt's with one parser, so that a single pass tells known options from
// unknown ones, and then settles on one action. Only for Run does HandOnQtOptions write Qt's
// options back out, in one uniform form, for Qt to read; for Refuse the reason is put in words by
// Refusal. HelpText builds its option list from the same kOwnOptions table that the parser is
// given.
struct OwnOption {
    const char* shortName; // nullptr when none
    const char* longName;
    const char* description; // as --help shows it; the manual page's OPTIONS says the same
};

constexpr OwnOption kHelp { "h", "help", "display this help and exit" };
constexpr OwnOption kVersion { nullptr, "version", "output version information and exit" };
// An entry added here is parsed and listed by --help, but acting on it takes a branch of its own
// in ReadCommandLine.
constexpr OwnOption kOwnOptions[] = { kHelp, kVersion };

// Qt's own options, from QGuiApplication's and QApplication's documentation
// and the X11 platform plugin's. -geometry, -title and -icon are X11's
// aliases of the -qwindow… ones; Qt ignores those that the platform in use
// does not take.
constexpr const char* kQtOptionsWithValue[] = { "platform", "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "style", "stylesheet", "display", "name", "visual",
    "geometry", "icon", "title" };
constexpr const char* kQtFlags[] = { "reverse", "widgetcount", "testability", "nograb", "dograb" };

QStringList Names(const OwnOption& option)
{
    QStringList names;
    if (option.shortName)
        names << option.shortName;
    names << option.longName;
    return names;
}

std::string ProgramName(int argc, char** argv)
{
    std::string program = argc > 0 && argv && argv[0] && *argv[0] ? argv[0] : "orvika";
    // Without a slash rfind gives npos, and npos + 1 is 0, so nothing is erased. '/usr/bin/orvika'
    // has its last slash at 8 and loses its first 9 characters; a path that ends in a slash
    // becomes empty and gets the default name.
    program.erase(0, program.rfind('/') + 1);
    return program.empty() ? "orvika" : program;
}

// The argument as the user typed it that gave the unknown option `name`.
QString AsTyped(const QStringList& arguments, const QString& name)
{
    // Starts at 1 to pass over the program name and stops at a bare '--', after which nothing is
    // an option. For the name 'foo', '--foo=3' is stripped to 'foo=3', cut to 'foo' and matches,
    // and the whole '--foo=3' is returned.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        QString bare = arguments[i];
        while (bare.startsWith(QLatin1Char('-')))
            bare.remove(0, 1);
        if (bare.section(QLatin1Char('='), 0, 0) == name)
            return arguments[i];
    }
    return QLatin1String("--") + name;
}

std::string Refusal(const QCommandLineParser& parser, const QStringList& arguments, const std::string& program)
{
    QString what;
    // Tested before errorText, which is not empty for an unknown option either and would hide the
    // spelling the user typed.
    if (!parser.unknownOptionNames().isEmpty()) {
        what = QStringLiteral("unknown option '%1'").arg(AsTyped(arguments, parser.unknownOptionNames().first()));
    } else if (!parser.errorText().isEmpty()) {
        what = parser.errorText(); // "Missing value after '-platform'."
        if (what.endsWith(QLatin1Char('.')))
            what.chop(1);
        what[0] = what[0].toLower();
    } else {
        what = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
    }
    return what.toStdString() + "; try '" + program + " --help'";
}

void HandOnQtOptions(const QCommandLineParser& parser, vcl::CommandLine& line)
{
    // Options come out in the table's order, not the user's; a repeated one keeps its values in
    // the order given. '--style=fusion' becomes the two arguments '-style' and 'fusion'.
    for (const char* name : kQtOptionsWithValue)
        for (const QString& value : parser.values(QLatin1String(name))) {
            line.qtArguments.push_back(std::string("-") + name);
            line.qtArguments.push_back(value.toStdString());
        }
    for (const char* name : kQtFlags)
        if (parser.isSet(QLatin1String(name)))
            line.qtArguments.push_back(std::string("-") + name);
    if (parser.isSet(QStringLiteral("platform")))
        line.platform = parser.values(QStringLiteral("platform")).last().toStdString();
    if (parser.isSet(QStringLiteral("display")))
        line.display = parser.values(QStringLiteral("display")).last().toStdString();
}

} // namespace

vcl::CommandLine vcl::ReadCommandLine(int argc, char** argv)
{
    CommandLine line;
    line.program = ProgramName(argc, argv);
    // Qt gets argv[0] with its path, unlike line.program, and expects it at index 0, so it goes in
    // before the options.
    line.qtArguments.push_back(argc > 0 && argv && argv[0] ? argv[0] : "orvika");
    QStringList arguments;
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // parse takes the first element for the program's name and skips it, so the list must not be
    // empty.
    if (arguments.isEmpty())
        arguments << QString::fromStdString(line.program);

    QCommandLineParser parser;
    // Otherwise '-platform' would be read as a bundle of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OwnOption& option : kOwnOptions)
        parser.addOption(QCommandLineOption(Names(option)));
    // The value name is what makes the option take a value; without it 'xcb' in '-platform xcb'
    // would count as a positional argument and be refused.
    for (const char* name : kQtOptionsWithValue)
        parser.addOption(QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("value")));
    for (const char* name : kQtFlags)
        parser.addOption(QCommandLineOption(QLatin1String(name)));

    // A refusal comes before help and version, so '--help --bogus' is refused; of --help and
    // --version together, help wins.
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        line.action = CommandLine::Action::Refuse;
        line.problem = Refusal(parser, arguments, line.program);
    } else if (parser.isSet(QLatin1String(kHelp.longName))) {
        line.action = CommandLine::Action::Help;
    } else if (parser.isSet(QLatin1String(kVersion.longName))) {
        line.action = CommandLine::Action::Version;
    } else {
        HandOnQtOptions(parser, line);
    }
    return line;
}

std::string vcl::HelpText(const std::string& program)
{
    std::string options;
    for (const OwnOption& option : kOwnOptions) {
        std::string names = option.shortName ? std::string("-") + option.shortName + ", " : "    ";
        names += std::string("--") + option.longName;
        // Pads the names to 15 columns: '-h, --help' is 10 long and gets 5 spaces, '--version'
        // with its indent is 13 and gets 2. The subtraction is unsigned, so names must not grow
        // past 15 characters.
        options += "  " + names + std::string(15 - names.size(), ' ') + option.description + "\n";
    }
    return "Usage: " + program + " [OPTION]...\n"
        "Show a camera's picture stamped with the time of day and a frame counter, and\n"
        "record the first capture session into Test.avi in the current directory\n"
        "(started from the desktop's menu, usually your home folder). An earlier\n"
        "Test.avi that holds frames is first kept beside it, renamed to the time it\n"
        "was last written: 'Test 2026-12-18 10.42.05.avi'.\n"
        "\n"
        + options
        + "\n"
          "Qt's own options, such as -platform NAME, -display DISPLAY and -style STYLE,\n"
          "are passed on to Qt.\n"
          "\n"
          "The environment variable ORVIKA_CAMERA chooses the camera: unset, the first\n"
          "camera found; 'test', a built-in test camera; 'none', no camera; a device path\n"
          "such as /dev/video2; a camera's name; or a GStreamer source description such\n"
          "as 'v4l2src device=/dev/video2'.\n"
          "\n"
          "A recording stops before the free space on its disk falls below a reserve:\n"
          "the larger of 1 GiB and 2% of the disk, or what ORVIKA_DISK_RESERVE says\n"
          "('500M', '2G'; '0' for none).\n"
          "\n"
          "Full documentation: man orvika\n";
}

std::string vcl::VersionText()
{
    // ORVIKA_VERSION has to be a string literal, as it is joined to its neighbours at compile
    // time.
    return "orvika " ORVIKA_VERSION "\n"
           "Copyright (c) 2026 The Orvika developers\n"
           "This is free software under the MIT licence: there is NO WARRANTY, to the extent\n"
           "permitted by law.\n";
}
