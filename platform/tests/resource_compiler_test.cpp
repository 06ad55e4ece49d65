// rescomp run as the build runs it: malformed files fail with their file and line, and a
// localization that lacks a dialog or a control fails while one that lacks a string warns.
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The tests write small resource scripts into a temporary folder, run the tool named by
// RESCOMP_TOOL on them through the shell, and judge it from outside by its exit status, its
// messages and the files it writes. Compile is the step they share: it sends the generated source
// to out.cpp in that folder and returns status and text as a ToolRun. The table tests rewrite one
// input file for each row, so Write has to come before Compile each time. A status of -1 means
// that no normal exit was seen.
struct ToolRun {
    int status = -1;
    std::string output;  // stdout and stderr
};

class ResourceCompiler : public platform::testing::TempFolderTest {
protected:
    // Binary mode passes the bytes on as given, which the row with broken UTF-8 relies on. The
    // unnamed stream closes at the end of the statement, so the file is complete before the tool
    // reads it, and an earlier file of that name is replaced.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(root() / name, std::ios::binary) << text;
    }
    // The parts are joined without quotes, so neither the folder's path nor the arguments may hold
    // spaces or characters special to the shell. The final redirection puts error messages into
    // the same pipe as normal output.
    ToolRun Compile(const std::string& arguments) {
        const std::string command = std::string(RESCOMP_TOOL) + " -o " +
                                    (root() / "out.cpp").string() + " " + arguments + " 2>&1";
        ToolRun run;
        FILE* pipe = ::popen(command.c_str(), "r");
        // If the pipe cannot be opened, the run keeps status -1, which no test expects, so the
        // caller's check fails.
        if (pipe == nullptr) return run;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
        // The output has been read to its end by now, so the tool is not cut off while still
        // writing. pclose returns a wait status, not an exit code: an exit with 1 is unpacked to
        // 1, and an end by signal becomes -1 and cannot pass for an ordinary refusal.
        const int status = ::pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    std::string In(const std::string& name) { return (root() / name).string(); }
};

TEST_F(ResourceCompiler, MalformedFilesNameFileAndLine) {
// The macro holds the quote marks as well as the braces, and joins with the string literals on
// either side of it. Library, interfaces and classes in the rows all share this one GUID, yet the
// rows expect other errors, so sharing it must not be an error that comes first.
#define G "\"{5E1A7C10-3D2B-4A61-9F01-223344556699}\""
    struct Case {
        const char* label;
        const char* text;
        // Both colons are part of the value, as it is put between the path and " error: ". Lines
        // count from 1, so a bad second statement gives ":2:", while a block without its end is
        // reported at the line that opens it.
        std::string where;    // file:line
        const char* message;  // part of the error
    } cases[] = {
        {"unknown statement", "string 1 \"a\"\nwidget 2\n", ":2:", "unknown statement 'widget'"},
        {"unterminated text", "string 1 \"open\n", ":1:", "unterminated text"},
        {"duplicate string", "string 7 \"a\"\n\nstring 7 \"b\"\n", ":3:", "defined twice"},
        {"unknown name", "string IDS_NONE \"a\"\n", ":1:", "unknown name 'IDS_NONE'"},
        {"id out of range", "string 70000 \"a\"\n", ":1:", "out of range"},
        {"dialog without end", "dialog 5 size 10,10\n  pushbutton 1 at 0,0 size 5,5 \"x\"\n",
         ":1:", "has no 'end'"},
        {"control without size", "dialog 5 size 10,10\n  pushbutton 1 at 0,0 \"x\"\nend\n",
         ":2:", "has no size"},
        {"unknown control", "dialog 5 size 10,10\n  slider 1 at 0,0 size 1,1\nend\n",
         ":2:", "unknown control kind"},
        {"coordinate too large", "dialog 5 size 40000,10\nend\n", ":1:", "out of range"},
        {"empty popup", "menu 3\n  popup \"a\"\n  end\nend\n", ":2:", "the menu is empty"},
        {"missing bitmap", "\n\nbitmap 4 \"absent.bmp\"\n", ":3:", "cannot open 'absent.bmp'"},
        {"not a bitmap", "bitmap 4 \"bad.ico\"\n", ":1:", "not a BMP file"},
        {"not an icon", "icon 4 \"bad.ico\"\n", ":1:", "not an ICO file"},
        {"not UTF-8", "string 1 \"\xC3\x28\"\n", ":1:", "not UTF-8"},
        {"defined again", "define A 1\ndefine A 2\n", ":2:", "defined again"},
        {"duplicate menu", "menu 3\n item \"a\" 1\nend\nmenu 3\n item \"b\" 2\nend\n",
         ":4:", "defined twice"},
        {"bad library id", "typelib 1 L \"{nope}\"\nend\n", ":1:", "is not a braced GUID"},
        {"library without end", "typelib 1 L " G "\n", ":1:", "typelib has no 'end'"},
        {"interface not dual", "typelib 1 L " G "\n interface I " G "\n end\nend\n",
         ":2:", "is 'dual' here"},
        {"unknown parameter type",
         "typelib 1 L " G "\n interface I " G " dual\n  method 1 M string s\n end\nend\n",
         ":3:", "unknown parameter type 'string'"},
        {"retval not last",
         "typelib 1 L " G "\n interface I " G " dual\n  method 1 M out retval long r, long a\n"
         " end\nend\n",
         ":3:", "a retval parameter is the last one"},
        {"optional long",
         "typelib 1 L " G "\n interface I " G " dual\n  method 1 M optional long a\n end\nend\n",
         ":3:", "only an in VARIANT"},
        {"put without value",
         "typelib 1 L " G "\n interface I " G " dual\n  propput 1 P\n end\nend\n",
         ":3:", "a put takes its value"},
        {"member id twice",
         "typelib 1 L " G "\n interface I " G " dual\n  method 1 A\n  method 1 B\n end\nend\n",
         ":4:", "member id 1 of 'I' is declared twice"},
        {"name with two ids",
         "typelib 1 L " G "\n interface I " G " dual\n  method 1 A\n  propget 2 A out retval long"
         " v\n end\nend\n",
         ":4:", "'A' of 'I' has two member ids"},
        {"class of an unknown interface",
         "typelib 1 L " G "\n coclass C " G "\n  interface I\n end\nend\n",
         ":3:", "'I' is no interface of the library"},
        {"two defaults",
         "typelib 1 L " G "\n interface I " G " dual\n end\n interface J " G " dual\n end\n"
         " coclass C " G "\n  interface I default\n  interface J default\n end\nend\n",
         ":8:", "has a default interface already"},
    };
#undef G
    // This file exists but is neither a bitmap nor an icon, so it serves both of those rows, while
    // absent.bmp is never written and tests the failure to open. The scripts name it without a
    // folder, so the tool has to find it beside case.res.
    Write("bad.ico", "not an image at all");
    for (const Case& c : cases) {
        Write("case.res", c.text);
        const ToolRun run = Compile(In("case.res"));
        EXPECT_EQ(run.status, 1) << c.label;
        // The tool must print the path just as it was passed, followed by line and kind, as in
        // case.res:2: error: after the folder. The message is looked for separately, so other
        // words may surround it.
        EXPECT_NE(run.output.find(In("case.res") + c.where + " error: "), std::string::npos)
            << c.label << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.label << ": " << run.output;
    }
}

TEST_F(ResourceCompiler, LocalizationChecksItsBase) {
    Write("base.res",
          "string 1 \"one\"\nstring 2 \"two\"\n"
          "dialog 10 size 50,50\n  pushbutton 1 at 0,0 size 5,5 \"a\"\n"
          "  edittext 20 at 0,0 size 5,5\n  ltext IDC_STATIC at 0,0 size 5,5 \"label\"\nend\n");
    struct Case {
        const char* label;
        const char* text;
        int status;
        const char* message;
    } cases[] = {
        {"complete",
         "string 1 \"один\"\nstring 2 \"два\"\n"
         "dialog 10 size 60,50\n  pushbutton 1 at 0,0 size 5,5 \"а\"\n"
         "  edittext 20 at 0,0 size 5,5\nend\n",
         0, ""},
        {"lacks a string",
         "string 1 \"один\"\n"
         "dialog 10 size 60,50\n  pushbutton 1 at 0,0 size 5,5 \"а\"\n"
         "  edittext 20 at 0,0 size 5,5\nend\n",
         0, "base.res:2: warning: string 2 is missing from the localization"},
        {"lacks the dialog", "string 1 \"один\"\nstring 2 \"два\"\n", 1,
         "base.res:3: error: dialog 10 is missing from the localization"},
        {"lacks a control",
         "string 1 \"один\"\nstring 2 \"два\"\n"
         "dialog 10 size 60,50\n  pushbutton 1 at 0,0 size 5,5 \"а\"\nend\n",
         1, "local.res:3: error: dialog 10 lacks control 20 of"},
    };
    for (const Case& c : cases) {
        Write("local.res", c.text);
        // The base is named by its option and the localization is the input proper; swapping them
        // would turn the comparison round.
        const ToolRun run = Compile("--base " + In("base.res") + " " + In("local.res"));
        EXPECT_EQ(run.status, c.status) << c.label << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.label << ": " << run.output;
    }
}

TEST_F(ResourceCompiler, WritesTheBlobAndItsDependencies) {
    // The string's id goes through a define, and its text is not ASCII, so a successful run covers
    // both.
    Write("two.res", "define ID 3\nstring ID \"три\"\n");
    const std::string blob = In("two.bin");
    // One run is asked for three files: the blob, the dependency file and the out.cpp that Compile
    // always adds.
    const ToolRun run =
        Compile("--blob " + blob + " --depfile " + In("out.d") + " " + In("two.res"));
    // Stops the test on failure, as the files read below might then not exist.
    ASSERT_EQ(run.status, 0) << run.output;
    // The length 8 has to be given because the literal holds zero bytes: four letters, a byte of 1
    // and three zeros. Built without it, the string would end after the fifth byte.
    EXPECT_EQ(Contents("two.bin").substr(0, 8), std::string("RSB1\x01\0\0\0", 8));
    // The input's full path must be listed, so that a build reading this file can tell when the
    // script has changed.
    EXPECT_NE(Contents("out.d").find(In("two.res")), std::string::npos);
    EXPECT_NE(Contents("out.cpp").find("RegisterModuleResources"), std::string::npos);
}

}  // namespace
