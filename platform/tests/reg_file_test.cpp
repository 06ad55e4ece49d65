// The .reg reader and writer, and import and export through files and through the reg tool.
#include "registry/reg_file.h"

#include "kernel/winerror.h"
#include "registry/registry.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using platform::ReadRegFile;
using platform::RegFileDocument;
using platform::RegFileLine;
using platform::RegFileValue;
using platform::WriteRegFile;

// Builds the bytes of a .reg file: the byte order mark FF FE, then each UTF-16 unit with its low
// byte first. Splitting by mask and shift gives the same bytes whatever the byte order of the
// host.
std::string Utf16File(std::u16string_view text) {
    std::string bytes("\xFF\xFE", 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Registry data for a text is the same encoding without the mark, so the first two bytes are
// dropped. No terminator is added: a caller that wants one passes a view whose length counts it,
// as in u"default\0" with 8 units, which gives 16 bytes.
std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
    const std::string bytes = Utf16File(text);
    return std::vector<BYTE>(bytes.begin() + 2, bytes.end());
}

// The entries are variants, so this throws when the entry is a RegFileLine instead of a value, and
// at() throws on a bad index. The reference points into the document and lives no longer than it.
const RegFileValue& ValueAt(const RegFileDocument& document, std::size_t section,
                            std::size_t entry) {
    return std::get<RegFileValue>(document.sections.at(section).entries.at(entry));
}

// Every data form the format has, with line continuations, escapes, LF-only line ends and
// spaces regedit leaves in.
TEST(RegFileReader, ReadsEveryForm) {
    const auto read =
        ReadRegFile(Utf16File(u"Windows Registry Editor Version 5.00\n\n"
                              u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\n"
                              u"@=\"default\"\n"
                              u"\"Quoted \\\"name\\\"\"=\"C:\\\\path\"\n"
                              u"\"Dword\"=dword:0000002A\n"
                              u"\"Short dword\"=dword:7\n"
                              u"\"Binary\"=hex:01,02,\\\n"
                              u"  ff\n"
                              u"\"Empty\"=hex:\n"
                              u"\"Multi\"=hex(7):61,00,00,00,00,00\n"
                              u"\"Qword\"=hex(b):01,00,00,00,00,00,00,00\n"
                              u"\"Gone\"=-\n"
                              u"\n"
                              u"[-HKEY_CURRENT_USER\\Software\\Old]\n"));
    // The message is copied element by element into a narrow string so that a failure can print
    // it.
    ASSERT_TRUE(read.document) << std::string(read.error.message.begin(), read.error.message.end());
    const RegFileDocument& document = *read.document;
    ASSERT_EQ(document.sections.size(), 2u);
    EXPECT_EQ(document.sections[0].path, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor");
    EXPECT_EQ(document.sections[0].line, 3u);
    EXPECT_TRUE(document.sections[1].remove);
    EXPECT_EQ(document.sections[1].path, L"HKEY_CURRENT_USER\\Software\\Old");
    struct Expected {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
        bool remove;
    };
    // The rows stand in file order, because the loop below pairs them with the entries by index.
    // Numbers come out low byte first, so dword:0000002A is 2A 00 00 00. The number in hex(...) is
    // the type in hexadecimal: 7 is REG_MULTI_SZ and b, 11, is REG_QWORD. Quoted text gains a
    // terminator that the file does not spell out.
    const Expected expected[] = {
        {L"", REG_SZ, Utf16Bytes(std::u16string_view(u"default\0", 8)), false},
        {L"Quoted \"name\"", REG_SZ, Utf16Bytes(std::u16string_view(u"C:\\path\0", 8)), false},
        {L"Dword", REG_DWORD, {0x2A, 0, 0, 0}, false},
        {L"Short dword", REG_DWORD, {7, 0, 0, 0}, false},
        {L"Binary", REG_BINARY, {1, 2, 0xFF}, false},
        {L"Empty", REG_BINARY, {}, false},
        {L"Multi", REG_MULTI_SZ, {0x61, 0, 0, 0, 0, 0}, false},
        {L"Qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false},
        {L"Gone", REG_NONE, {}, true},
    };
    ASSERT_EQ(document.sections[0].entries.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const RegFileValue& value = ValueAt(document, 0, i);
        EXPECT_EQ(value.name, expected[i].name) << i;
        EXPECT_EQ(value.remove, expected[i].remove) << i;
        // A "-" entry carries no data, so its type and data are not compared; the REG_NONE in the
        // table is a filler.
        if (value.remove) continue;
        EXPECT_EQ(value.type, expected[i].type) << i;
        EXPECT_EQ(value.data, expected[i].data) << i;
    }
}

// What a malformed file is refused for, and on which line.
TEST(RegFileReader, RefusesMalformedFiles) {
    const std::u16string header =
        u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER]\r\n";
    struct Case {
        const char* label;
        std::string bytes;
        std::size_t line;
    };
    const Case cases[] = {
        {"ANSI text", "Windows Registry Editor Version 5.00\r\n", 0},
        {"REGEDIT4", Utf16File(u"REGEDIT4\r\n"), 1},
        {"no line end at the end", Utf16File(header + u"\"a\"=dword:1"), 4},
        {"dword of 9 digits", Utf16File(header + u"\"a\"=dword:123456789\r\n"), 4},
        {"hex byte of 3 digits", Utf16File(header + u"\"a\"=hex:123\r\n"), 4},
        {"hex without colon", Utf16File(header + u"\"a\"=hex(2)01\r\n"), 4},
        {"hex type not hex", Utf16File(header + u"\"a\"=hex(z):01\r\n"), 4},
        {"text after the text", Utf16File(header + u"\"a\"=\"x\" y\r\n"), 4},
        {"value name unclosed", Utf16File(header + u"\"a=1\r\n"), 4},
        {"key name of 256",
         Utf16File(header + u"[HKEY_CURRENT_USER\\" + std::u16string(256, u'k') + u"]\r\n"), 4},
        {"value name of 16384",
         Utf16File(header + u"\"" + std::u16string(16384, u'v') + u"\"=dword:1\r\n"), 4},
        {"empty key line", Utf16File(header + u"[]\r\n"), 4},
    };
    // The checks do not stop the loop, so one run reports each failing case by its label.
    for (const Case& c : cases) {
        const auto read = ReadRegFile(c.bytes);
        EXPECT_FALSE(read.document) << c.label;
        EXPECT_EQ(read.error.line, c.line) << c.label;
        EXPECT_FALSE(read.error.message.empty()) << c.label;
    }
    std::u16string deep = u"[HKEY_CURRENT_USER";
    // Each step adds one more key below the root. The names are a single letter, so it is the
    // depth that gets refused and not the length of a name.
    for (int i = 0; i < 513; ++i) deep += u"\\k";
    EXPECT_FALSE(ReadRegFile(Utf16File(header + deep + u"]\r\n")).document) << "513 levels";
}

// The writer: text that a quoted string cannot hold goes as hex(1), long hex lines wrap within
// 80 columns with a backslash, and what it writes reads back the same.
TEST(RegFileWriter, WritesWhatReadsBack) {
    RegFileDocument document;
    // The preamble holds the lines ahead of the first key. The version line is not among them,
    // which is why one entry is expected after reading back.
    document.preamble.push_back({L"; comment"});
    platform::RegFileSection section;
    section.path = L"HKEY_CURRENT_USER\\Software\\Вендор";
    section.entries.emplace_back(
        RegFileValue{L"Text", REG_SZ, Utf16Bytes(std::u16string_view(u"Текст\0", 6)), false});
    // The quoted form implies a terminator, so writing "ab" that way would read back as 6 bytes
    // instead of these 4. Hex keeps the data exact.
    section.entries.emplace_back(RegFileValue{L"No terminator", REG_SZ, Utf16Bytes(u"ab"), false});
    // A line break inside quotes would split the entry over two lines of the file.
    section.entries.emplace_back(RegFileValue{
        L"Line break", REG_SZ, Utf16Bytes(std::u16string_view(u"a\r\nb\0", 5)), false});
    section.entries.emplace_back(
        RegFileValue{L"Long", REG_BINARY, std::vector<BYTE>(100, 0xAB), false});
    // Two bytes do not fill a dword, and dword: always reads back as four, so this has to go out
    // as hex(4) to keep its length.
    section.entries.emplace_back(RegFileValue{L"Odd dword", REG_DWORD, {1, 2}, false});
    // A line that is not a value is carried as plain text and must survive the round trip in its
    // place.
    section.entries.emplace_back(RegFileLine{L"unknown = line"});
    document.sections.push_back(section);

    const std::string bytes = WriteRegFile(document);
    const auto read = ReadRegFile(bytes);
    ASSERT_TRUE(read.document);
    ASSERT_EQ(read.document->sections.size(), 1u);
    ASSERT_EQ(read.document->preamble.size(), 1u);
    EXPECT_EQ(read.document->preamble[0].text, L"; comment");
    const auto& entries = read.document->sections[0].entries;
    ASSERT_EQ(entries.size(), section.entries.size());
    // The bound leaves out the last entry: it is the RegFileLine, on which std::get<RegFileValue>
    // would throw.
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        const auto& written = std::get<RegFileValue>(section.entries[i]);
        const auto& back = std::get<RegFileValue>(entries[i]);
        EXPECT_EQ(back.name, written.name);
        EXPECT_EQ(back.type, written.type);
        EXPECT_EQ(back.data, written.data);
    }
    EXPECT_EQ(std::get<RegFileLine>(entries.back()).text, L"unknown = line");

    // Line by line: the forms chosen and the width of every line.
    std::u16string text;
    // Starting at 2 skips the byte order mark. The casts to BYTE matter where char is signed,
    // since a byte of 0x80 or more would otherwise widen to a negative number and spoil the other
    // half. For example 22 04 becomes 0x0422, the first letter of the Cyrillic text.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<BYTE>(bytes[i]) |
                                             (static_cast<BYTE>(bytes[i + 1]) << 8)));
    }
    EXPECT_NE(text.find(u"\"Text\"=\"Текст\"\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\"No terminator\"=hex(1):61,00,62,00\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\"Line break\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"),
              std::u16string::npos);
    EXPECT_NE(text.find(u"\"Odd dword\"=hex(4):01,02\r\n"), std::u16string::npos);
    std::size_t start = 0;
    int wrapped = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(u"\r\n", start);
        // This must stop the test: npos + 2 wraps round to 1, and the scan would start over
        // without end.
        ASSERT_NE(end, std::u16string::npos);
        EXPECT_LE(end - start, 80u) << "line at " << start;
        // An empty line has no last character of its own, and end - 1 would point before it.
        if (end > start && text[end - 1] == u'\\') ++wrapped;
        start = end + 2;
    }
    // The name and 100 bytes at three characters each come to about 310 characters. At 80 a line
    // that needs at least four lines, three of which end in a backslash.
    EXPECT_GE(wrapped, 3) << "100 bytes of hex take several lines";
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a reader or another process that comes next finds the bytes there. An existing file is
// replaced.
void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

class RegImport : public platform::testing::TemporaryRegistryTest {};

// An import creates keys and sets values in one change per hive, deletes what "-" lines name,
// and routes HKCR like the Reg* functions; export writes the same back.
TEST_F(RegImport, ImportThenExport) {
    const std::filesystem::path file = root() / "in.reg";
    // Short and long root names are mixed on purpose. "Remove" is set and then deleted within one
    // key, so the order of lines has to be kept. The last section deletes a key that does not
    // exist, which must not fail the import.
    WriteBytes(file, Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                               u"[HKLM\\SOFTWARE\\Vendor\\App]\r\n"
                               u"\"Path\"=\"/opt/app\"\r\n"
                               u"\"Remove\"=dword:1\r\n"
                               u"\"Remove\"=-\r\n\r\n"
                               u"[HKEY_CURRENT_USER\\Software\\Vendor]\r\n"
                               u"\"Level\"=dword:00000003\r\n\r\n"
                               u"[HKEY_CLASSES_ROOT\\Vendor.Doc]\r\n"
                               u"@=\"Document\"\r\n\r\n"
                               u"[-HKEY_CURRENT_USER\\Software\\Missing]\r\n\r\n"));
    platform::RegFileError error;
    ASSERT_EQ(platform::ImportRegFile(file, &error), ERROR_SUCCESS)
        << std::string(error.message.begin(), error.message.end());

    DWORD level = 0;
    DWORD size = sizeof level;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Vendor", L"Level", RRF_RT_REG_DWORD,
                           nullptr, &level, &size),
              0);
    EXPECT_EQ(level, 3u);
    // With no data buffer the call just tells whether the value exists and how large it is.
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\Vendor.Doc", L"", RRF_RT_ANY,
                           nullptr, nullptr, &size),
              0)
        << "HKCR keys go to the machine";
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor\\App", L"Remove", RRF_RT_ANY,
                           nullptr, nullptr, &size),
              static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));

    const std::filesystem::path out = root() / "out.reg";
    ASSERT_EQ(platform::ExportRegKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor", out), ERROR_SUCCESS);
    // The exported key comes first even though it has no values, then its subkey, each section
    // closed by an empty line. The root is spelled in full although the import said HKLM.
    EXPECT_EQ(ReadBytes(out), Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n\r\n"
                                        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App]\r\n"
                                        u"\"Path\"=\"/opt/app\"\r\n\r\n"));
    EXPECT_EQ(platform::ExportRegKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\None", out),
              ERROR_FILE_NOT_FOUND);
}

// A file that fails (malformed, or a key that cannot be written) changes nothing at all.
TEST_F(RegImport, FailedImportChangesNothing) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Before", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              0);
    RegCloseKey(key);
    // Taken after the key above is created, so that this creation cannot pass for a change made by
    // a failed import.
    const std::string user_before = ReadBytes(user_hive());
    struct Case {
        const char* label;
        std::u16string text;
        DWORD result;
        std::size_t line;
    };
    const Case cases[] = {
        {"malformed late in the file",
         u"Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\Software\\New]\r\n"
         u"\"a\"=dword:1\r\n\"b\"=hex:zz\r\n",
         ERROR_BADDB, 5},
        {"unknown root",
         u"Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\Software\\New]\r\n\r\n"
         u"[HKEY_NOWHERE\\x]\r\n",
         ERROR_BAD_PATHNAME, 5},
        {"new key directly under HKLM",
         u"Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\Software\\New]\r\n\r\n"
         u"[HKLM\\NewRoot]\r\n",
         ERROR_ACCESS_DENIED, 5},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = root() / "bad.reg";
        WriteBytes(file, Utf16File(c.text));
        // A fresh error for each case keeps the line number of an earlier one from satisfying the
        // check.
        platform::RegFileError error;
        EXPECT_EQ(platform::ImportRegFile(file, &error), c.result) << c.label;
        EXPECT_EQ(error.line, c.line) << c.label;
        EXPECT_EQ(ReadBytes(user_hive()), user_before) << c.label;
        // Nothing in this test writes to the machine hive with success, so its file must not even
        // come into being.
        EXPECT_FALSE(std::filesystem::exists(machine_hive())) << c.label;
        // Asked through the API as well as in the file bytes, which would also show a key that
        // exists in memory alone.
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\New", 0, KEY_READ, &key),
                  static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND))
            << c.label;
    }
    platform::RegFileError error;
    EXPECT_EQ(platform::ImportRegFile(root() / "missing.reg", &error), ERROR_FILE_NOT_FOUND);
}

// The status is the exit code, or -1 when the tool could not be started or did not exit normally.
// The output holds both standard output and standard error.
struct ToolRun {
    int status;
    std::string output;
};

// The command goes through a shell, so callers put key paths in single quotes to keep their
// backslashes. Reading to the end before pclose keeps the child from blocking on a full pipe, and
// pclose then waits for it and yields its status.
ToolRun RunTool(const std::string& arguments) {
    const std::string command = std::string(REG_TOOL) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ToolRun run{-1, {}};
    if (pipe == nullptr) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The reg tool, as a process of its own that finds the hives through the environment.
TEST_F(RegImport, ToolImportsAndExports) {
    const std::filesystem::path in = root() / "in.reg";
    WriteBytes(in, Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                             u"[HKEY_CURRENT_USER\\Software\\Tool]\r\n\"Value\"=\"x\"\r\n\r\n"));
    const ToolRun imported = RunTool("import " + in.string());
    EXPECT_EQ(imported.status, 0) << imported.output;
    wchar_t text[8];
    // The size is in bytes, not characters.
    DWORD size = sizeof text;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tool", L"Value", RRF_RT_REG_SZ, nullptr,
                           text, &size),
              0)
        << "seen by this process";
    EXPECT_EQ(std::wstring(text), L"x");

    const std::filesystem::path out = root() / "out.reg";
    const ToolRun exported = RunTool("export 'HKCU\\Software\\Tool' " + out.string());
    EXPECT_EQ(exported.status, 0) << exported.output;
    // This works byte for byte because the input above is already in the form the export writes:
    // the full root name, CRLF ends and an empty line after the section.
    EXPECT_EQ(ReadBytes(out), ReadBytes(in));
    // The output file exists by now. Without /y the tool refuses with 1 and names the switch; with
    // it the export goes through.
    const ToolRun again = RunTool("export 'HKCU\\Software\\Tool' " + out.string());
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("/y"), std::string::npos) << again.output;
    EXPECT_EQ(RunTool("export 'HKCU\\Software\\Tool' " + out.string() + " /y").status, 0);

    WriteBytes(in, Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                             u"[HKEY_CURRENT_USER\\Software\\Tool]\r\n\"Value\"=dword:x\r\n"));
    const ToolRun refused = RunTool("import " + in.string());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("line 4"), std::string::npos) << refused.output;
    // Status 2 marks a command the tool does not know, while 1 marks a known command that failed.
    // The unknown root is tried with /y so that the existing file cannot be the reason for the 1.
    EXPECT_EQ(RunTool("frobnicate").status, 2);
    EXPECT_EQ(RunTool("export 'HKXX\\Software' " + out.string() + " /y").status, 1);
}

}  // namespace
