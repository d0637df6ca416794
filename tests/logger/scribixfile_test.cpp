/*
 * Tests the Scribix file logger through ScribixTest's CreateLogger, LogFile and DebugOutput. It
 * covers which configuration keys turn on levels, markers, fields and indentation, and how the
 * line text is cut and turned into UTF-8. It also covers where OutputLocation puts the file and
 * how a path that is too long, missing or not a regular file sends lines only to the debugger
 * output. Further tests check that lines from many threads stay whole and what the plug-in's class
 * object hands out. FileLines and Ids build the expected file lines.
 */
#include <cstdio>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include "scribixplugin.h"
#include "tests/support/boundedchild.h"

// After the platform's headers: the C library's fcntl.h has macros named like its enumerators.
#include <fcntl.h>
#include <sys/stat.h>

namespace scribixtest {
namespace {

// The file's lines without their "\r\n"; a text that does not end in "\r\n" adds a last line
// "<unterminated>" so that the comparison fails.
std::vector<std::string> FileLines(const std::string& content)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(content.substr(start, end - start));
    }
    // start reaches the end only when the text ends in \r\n; an empty text gives no lines.
    if (start != content.size()) lines.push_back("<unterminated>");
    return lines;
}

std::string Ids(DWORD processId, DWORD threadId)
{
    char text[64];
    // %#06X prints 0X and pads with zeros to six characters in all: 420 gives PID=0X01A4.
    std::snprintf(text, sizeof text, "PID=%#06X TID=%#06X ", processId, threadId);
    return text;
}

const char16_t kAllFields[] = u"TimeStamp=\"on\" ProcessId=\"on\" ThreadId=\"on\" DisplayCompName=\"on\" ";

TEST_F(ScribixTest, WritesEveryFieldOfAFileLine)
{
    auto logger = CreateLogger(std::u16string(kAllFields) + u"Trace=\"on\" Entry=\"on\" Exit=\"on\" ComponentName=\"PosterDLL\"");
    logger->LogEntry(u"Outer", u"");
    logger->LogEntry(u"Inner", u"");
    logger->LogTrace(u"Inner", u"value %d of %s\n", 7, u"seven");
    logger->LogExit(u"Inner", u"Return code 0x%08X\n", E_FAIL);
    logger->LogExit(u"Outer", u"Returning void\n");

    // Entry lines start with { and exit lines with }. One . per open entry indents the lines
    // between them, and a message's own \n stays before the \r\n.
    const std::string texts[] = {"{Outer: ", ".{Inner: ", "..Inner: value 7 of seven\n",
                                 ".}Inner: Return code 0x80004005\n", "}Outer: Returning void\n"};
    // The first 13 characters are the time, hours 00 to 23, then minutes, seconds, milliseconds
    // and a blank; the rest must match exactly.
    const std::regex time(R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d:\d{3} )");
    const std::string fields = Ids(GetCurrentProcessId(), GetCurrentThreadId()) + " PosterDLL ";
    const std::vector<std::string> lines = FileLines(LogFile());
    ASSERT_EQ(lines.size(), std::size(texts));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i].substr(0, 13), time)) << lines[i];
        EXPECT_EQ(lines[i].substr(13), fields + texts[i]);
    }
    // The debugger sees only the text, each followed by "\n".
    EXPECT_EQ(DebugOutput(), "{Outer: \n{Inner: \nInner: value 7 of seven\n\n}Inner: Return code 0x80004005\n\n"
                             "}Outer: Returning void\n\n");
}

// Every case logs the same calls; the file fields are off, so each file line is the bare text.
TEST_F(ScribixTest, SwitchesLevelsAndMarkers)
{
    // Only exactly "on" switches a level, so Trace="ON" writes nothing for the traces; with entry
    // lines off nothing is indented.
    struct Case {
        std::u16string configuration;
        std::string expected;
    } cases[] = {
        // Only what the string turns on is written; without entry lines nothing indents.
        {u"Trace=\"on\"", "F: t\r\nF: after\r\n"},
        {u"Trace=\"on\" Error=\"on\" Entry=\"on\" Exit=\"on\"", "{F: \r\n.F: t\r\n.F: e\r\n}F: x\r\nF: after\r\n"},
        {u"Trace=\"on\" Entry=\"on\" Exit=\"on\"", "{F: \r\n.F: t\r\n}F: x\r\nF: after\r\n"},
        {u"Trace=\"ON\" Error=\"on\"", "F: e\r\n"},
        {u"Trace=\"on\" Error=\"off\"", "F: t\r\nF: after\r\n"},
        // Keys count only as whole words, in either order.
        {u"ExitMarker=\"]\" Exit=\"on\"", "]F: x\r\n"},
        {u"Exit=\"on\" ExitMarker=\"]\"", "]F: x\r\n"},
        {u"EntryMarker=\"Entry\" Entry=\"on\" IndentString=\"--\" Trace=\"on\"", "EntryF: \r\n--F: t\r\n--F: after\r\n"},
        // A lone exit line does not take the level below 0.
        {u"Exit=\"on\" Trace=\"on\" ExitMarker=\"<<\"", "F: t\r\n<<F: x\r\nF: after\r\n"},
        // A value without its closing quote is no setting.
        {u"Trace=\"on\" Error=\"on", "F: t\r\nF: after\r\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder_ / "XPS.log");
        auto logger = CreateLogger(c.configuration);
        logger->LogEntry(u"F", u"");
        logger->LogTrace(u"F", u"t");
        logger->LogError(u"F", u"e");
        logger->LogExit(u"F", u"x");
        logger->LogTrace(u"F", u"after");
        EXPECT_EQ(LogFile(), c.expected) << Utf8(c.configuration);
    }
}

TEST_F(ScribixTest, BuildsTheLineText)
{
    std::u16string lone = u"lone ";
    lone.push_back(char16_t(0xD800));  // an unpaired surrogate
    const std::u16string longName(150, u'n');
    const std::u16string longText(2000, u'm');
    const std::u16string longMarker(300, u'<');
    // The name is cut to 100 characters and the whole line to 1023 bytes: "F: " plus 1020. A
    // 254-character marker, the 100-character name and ": " make 356, leaving 1023 - 356 = 667.
    // Argument text is never formatted again, and without a name no ": " is written.
    struct Case {
        const char* name;
        std::u16string configuration;
        std::function<void(IFilterLogger&)> log;
        std::string expected;
    } cases[] = {
        {"function name cut to 100", u"Trace=\"on\"", [&](IFilterLogger& l) { l.LogTrace(longName.c_str(), u"m"); },
         std::string(100, 'n') + ": m"},
        {"message cut to 1023 in all", u"Trace=\"on\"", [&](IFilterLogger& l) { l.LogTrace(u"F", u"%s", longText.c_str()); },
         "F: " + std::string(1020, 'm')},
        {"marker cut to 254, then name and message", u"Entry=\"on\" EntryMarker=\"" + longMarker + u"\"",
         [&](IFilterLogger& l) { l.LogEntry(longName.c_str(), u"%s", longText.c_str()); },
         std::string(254, '<') + std::string(100, 'n') + ": " + std::string(1023 - 356, 'm')},
        {"formatted text kept as it is", u"Trace=\"on\"", [](IFilterLogger& l) { l.LogTrace(u"F", u"%s", u"part%d%s.xml"); },
         "F: part%d%s.xml"},
        {"no function name", u"Trace=\"on\"", [](IFilterLogger& l) { l.LogTrace(nullptr, u"%u%%", 100u); }, "100%"},
        {"format the formatter refuses, as written", u"Trace=\"on\"", [](IFilterLogger& l) { l.LogTrace(u"F", u"100%y"); },
         "F: 100%y"},
        {"UTF-8 narrow text", u"Trace=\"on\" IndentString=\"\u00b7\" Entry=\"on\"",
         [](IFilterLogger& l) {
             // With no name, the entry line is only "{", and the trace under it gets the · indent
             // in UTF-8.
             l.LogEntry(nullptr, u"");
             l.LogTrace(nullptr, u"caf\u00e9 %s", u"\u20ac\U0001F600");
         },
         "{\r\n\xC2\xB7" "caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"unpaired surrogate", u"Trace=\"on\"", [&](IFilterLogger& l) { l.LogTrace(nullptr, u"%s", lone.c_str()); },
         "lone \xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder_ / "XPS.log");
        auto logger = CreateLogger(c.configuration);
        c.log(*logger);
        EXPECT_EQ(LogFile(), c.expected + "\r\n") << c.name;
    }
}

TEST_F(ScribixTest, MovesTheIndentationOnRequestButNeverBelowZero)
{
    auto logger = CreateLogger(u"Trace=\"on\" IndentString=\"  \"");
    EXPECT_TRUE(logger->IsActive());
    // Decreasing at 0 changes nothing, so the two increases leave level 2 and two copies of the
    // indent.
    logger->DecreaseIndent();
    logger->IncreaseIndent();
    logger->IncreaseIndent();
    logger->LogTrace(nullptr, u"two");
    logger->DecreaseIndent();
    // Three decreases from level 2 stop at 0.
    logger->DecreaseIndent();
    logger->DecreaseIndent();
    logger->LogTrace(nullptr, u"none");
    EXPECT_EQ(LogFile(), "    two\r\nnone\r\n");
}

TEST_F(ScribixTest, ResolvesTheOutputLocation)
{
    for (const char* sub : {"logs", "abs", "env"}) std::filesystem::create_directories(folder_ / sub);
    // The last argument, 1, replaces any value the variable already has.
    setenv("SCRIBIX_TEST_LOGS", (folder_ / "env").c_str(), 1);
    struct Case {
        std::u16string location;
        std::filesystem::path file;
    } cases[] = {
        {u"logs\\a.log", folder_ / "logs" / "a.log"},  // relative: under the all-users profile folder
        {platform::text::FromUtf8((folder_ / "abs" / "b.log").string()), folder_ / "abs" / "b.log"},
        {u"%SCRIBIX_TEST_LOGS%\\c.log", folder_ / "env" / "c.log"},  // absolute once expanded
    };
    for (const Case& c : cases) {
        auto logger = CreateLogger(u"Trace=\"on\" OutputLocation=\"" + c.location + u"\"");
        logger->LogTrace(nullptr, u"to %s", c.location.c_str());
        // Each line lands in its resolved file, and the default XPS.log is never created.
        EXPECT_EQ(ReadAll(c.file), "to " + Utf8(c.location) + "\r\n");
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "XPS.log"));
}

TEST_F(ScribixTest, TakesAPathWithADriveAsWritten)
{
    // "C:" is an ordinary folder name here: the path is opened as written, from the working folder,
    // and not placed under the profile folder.
    const std::filesystem::path saved = std::filesystem::current_path();
    // On this file system "C:" is an ordinary folder name.
    std::filesystem::create_directories(folder_ / "work" / "C:" / "logs");
    std::filesystem::current_path(folder_ / "work");
    auto logger = CreateLogger(u"Trace=\"on\" OutputLocation=\"C:\\logs\\a.log\"");
    logger->LogTrace(nullptr, u"drive");
    // The working folder is put back before the checks.
    std::filesystem::current_path(saved);
    EXPECT_EQ(ReadAll(folder_ / "work" / "C:" / "logs" / "a.log"), "drive\r\n");
}

TEST_F(ScribixTest, RefusesAPathThatDoesNotFitAndKeepsToTheDebugger)
{
    // The resolved path is the profile folder, "\" and the location: 254 characters fit, 255 do not.
    const size_t room = 254 - folder_.string().size() - 1;
    auto fitting = CreateLogger(u"Trace=\"on\"");
    // Configure returns the length of the resolved path, 254 here.
    EXPECT_EQ(fitting->Configure((u"OutputLocation=\"" + std::u16string(room, u'x') + u"\"").c_str()), 254);

    auto logger = CreateLogger(u"Trace=\"on\" OutputLocation=\"" + std::u16string(room + 1, u'x') + u"\"");
    logger->LogTrace(nullptr, u"still seen");
    EXPECT_EQ(DebugOutput(), "ScribixFile::Configure: the log file path does not fit in 254 characters; "
                             "lines go to the debugger output only\nstill seen\n");
    // Only debug.txt is in the folder, so no log file was made.
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) EXPECT_EQ(entry.path().filename(), "debug.txt");
}

TEST_F(ScribixTest, ReportsAFileThatCannotBeOpenedAndStillSendsTheText)
{
    auto logger = CreateLogger(u"Trace=\"on\" OutputLocation=\"missing\\a.log\"");
    logger->LogTrace(nullptr, u"seen %d", 1);
    // The code is the HRESULT for a file not found, printed in decimal; the text still reaches the
    // debugger.
    const std::string expected = "ScribixFile::Log fopen failed with return code of " +
                                 std::to_string(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) + "\nseen 1\n";
    EXPECT_EQ(DebugOutput(), expected);
}

// Only a regular file takes the lines: a FIFO or a device in the log file's place would hold the
// filter at the open or at a write. Each case runs in a child that an alarm would end.
TEST_F(ScribixTest, WritesOnlyToARegularFileAndNeverWaits)
{
    const std::filesystem::path place = folder_ / "place";
    const std::string cannotOpen =
        "ScribixFile::Log fopen failed with return code of " + std::to_string(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER)) + "\n";
    const std::string notRegular = "ScribixFile::Log: the log file is not a regular file; the line goes to the debugger output only\n";
    // Opened by a case's make step and closed once the child has ended.
    int heldReader = -1;  // a reader that keeps a FIFO open and never reads, inherited by the child
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string debugLine;  // before the text itself
        bool written;
    } cases[] = {
        {"FIFO that nobody reads", [&] { ASSERT_EQ(mkfifo(place.c_str(), 0600), 0); }, cannotOpen, false},
        {"FIFO held open by a reader that never reads",
         [&] {
             ASSERT_EQ(mkfifo(place.c_str(), 0600), 0);
             // O_NONBLOCK lets this open return at once instead of waiting for a writer.
             heldReader = open(place.c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(heldReader, 0);
         },
         notRegular, false},
        {"symbolic link to a character device", [&] { std::filesystem::create_symlink("/dev/null", place); }, notRegular, false},
        {"regular file", [] {}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(place);
        std::filesystem::remove(folder_ / "debug.txt");
        c.make();
        // Enough lines to fill a pipe's buffer, so that a writer into a FIFO would block.
        const testsupport::ChildEnd end = testsupport::RunInBoundedChild([&] {
            auto logger = CreateLogger(u"Trace=\"on\" OutputLocation=\"" + platform::text::FromUtf8(place.string()) + u"\"");
            const std::u16string text(1000, u'x');
            // 100 lines of 1000 characters, about 100 KB, more than the default 64 KiB Linux pipe
            // buffer.
            for (int line = 0; line < 100; ++line) logger->LogTrace(nullptr, u"%s", text.c_str());
            return 0;
        });
        bool fifoEmpty = true;
        if (heldReader >= 0) {
            char byte;
            // A byte in the FIFO would mean the logger wrote there; an empty FIFO gives 0 or -1.
            fifoEmpty = read(heldReader, &byte, 1) <= 0;
            close(heldReader);
            heldReader = -1;
        }
        ASSERT_TRUE(end.exited) << end.Describe();
        EXPECT_EQ(end.code, 0);
        EXPECT_TRUE(fifoEmpty);
        const std::string debug = DebugOutput();
        // The first 1001 debugger bytes are the case's notice, if it has one, then the first
        // line's text and its "\n".
        EXPECT_EQ(debug.substr(0, c.debugLine.size() + 1001), c.debugLine + std::string(1000, 'x') + "\n");
        struct stat info {};
        // lstat does not follow the link, so only the regular-file case finds a regular file over
        // 100000 bytes.
        EXPECT_EQ(lstat(place.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 100 * 1000, c.written);
    }
}

TEST_F(ScribixTest, LinesOfManyThreadsAndLoggersStayWhole)
{
    // Two loggers stand for two filter plug-ins writing the same file.
    const std::u16string configuration = std::u16string(kAllFields) + u"Trace=\"on\" ComponentName=\"Threads\"";
    auto first = CreateLogger(configuration);
    auto second = CreateLogger(configuration);
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Even threads share the first logger and odd threads the second, so both loggers write
        // the same file at once.
        IFilterLogger* logger = t % 2 == 0 ? first.get() : second.get();
        threads.emplace_back([logger, t] {
            for (int i = 0; i < kLines; ++i) {
                logger->LogTrace(u"Worker", u"thread %d line %d of a text long enough to be written in several pieces\n", t, i);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    const std::regex line(R"(\d\d:\d\d:\d\d:\d{3} PID=0X[0-9A-F]{4,} TID=0X[0-9A-F]{4,}    Threads )"
                          R"(Worker: thread (\d) line (\d+) of a text long enough to be written in several pieces\n)");
    int next[kThreads] = {};
    for (const std::string& text : FileLines(LogFile())) {
        std::smatch match;
        // A line mixed from two writes would fail this match.
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        const int t = std::stoi(match[1]);
        ASSERT_LT(t, kThreads);
        ASSERT_EQ(std::stoi(match[2]), next[t]) << "thread " << t;  // each thread's lines in order, none lost
        ++next[t];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
}

TEST_F(ScribixTest, HandsOutOnlyItsLoggerAndNoFactory)
{
    const Plugin& plugin = ScribixPlugin();
    // With no object alive, the library may unload.
    EXPECT_EQ(plugin.canUnloadNow(), S_OK);
    struct Case {
        const char* name;
        CLSID clsid;
        IID iid;
        HRESULT expected;
    } cases[] = {
        {"logger", CLSID_ScribixFile, IID_IFilterLogger, S_OK},
        {"unknown", CLSID_ScribixFile, IID_IUnknown, S_OK},
        {"another class", IID_IFilterLogger, IID_IFilterLogger, CLASS_E_CLASSNOTAVAILABLE},
        {"a class factory", CLSID_ScribixFile, IID_IClassFactory, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        int sentinel = 0;
        void* out = &sentinel;  // must be cleared on failure
        EXPECT_EQ(plugin.getClassObject(c.clsid, c.iid, &out), c.expected) << c.name;
        EXPECT_EQ(out != nullptr, c.expected == S_OK) << c.name;
        if (out == nullptr) continue;
        // A logger alive keeps the library loaded.
        EXPECT_EQ(plugin.canUnloadNow(), S_FALSE) << c.name;
        auto* logger = static_cast<IUnknown*>(out);
        void* other = &sentinel;
        // The logger also refuses IClassFactory and clears the out pointer, and it rejects a null
        // out pointer with E_POINTER.
        EXPECT_EQ(logger->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(logger->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
        // A count of 0 means this was the only reference, so canUnloadNow is S_OK again at the
        // end.
        EXPECT_EQ(logger->Release(), 0u) << c.name;
    }
    // A null out pointer is refused, and nothing stays alive after it.
    EXPECT_EQ(plugin.getClassObject(CLSID_ScribixFile, IID_IFilterLogger, nullptr), E_POINTER);
    EXPECT_EQ(plugin.canUnloadNow(), S_OK);
}

}  // namespace
}  // namespace scribixtest
