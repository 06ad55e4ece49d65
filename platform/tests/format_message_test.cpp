// Message texts from the system's table, a module's table and given texts, with inserts.
#include "kernel/format_message.h"

#include "ole/stream.h"

#include "kernel/langid.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/message_table.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks FormatMessageW on its three sources of text: the system's table, a table registered for a
// module, and a string given by the caller. Format passes inserts as an array and FormatList as a
// va_list, so both ways of reaching arguments are covered. Both helpers turn a length of zero into
// "<failed>", which lets one comparison cover text and failure alike. Where the reason matters,
// GetLastError is read straight after the failing call, before another call can replace it.
constexpr DWORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr DWORD kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);

// The last parameter of FormatMessageW is typed as a va_list pointer, and only
// FORMAT_MESSAGE_ARGUMENT_ARRAY makes it read as an array of DWORD_PTR, so the flag is added
// exactly when an array is given. Without one the call gets null. The language is English unless
// the caller names another.
std::wstring Format(DWORD flags, LPCVOID source, DWORD id, const DWORD_PTR* arguments = nullptr,
                    DWORD language = kEnglish) {
    wchar_t buffer[256];
    const DWORD length = FormatMessageW(
        flags | (arguments ? FORMAT_MESSAGE_ARGUMENT_ARRAY : 0), source, id, language, buffer, 256,
        reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
    // An empty message and an error both have length 0, so no case can expect an empty text
    // through this helper.
    return length ? std::wstring(buffer, length) : L"<failed>";
}

// Takes real variadic arguments so that the inserts are read from a va_list. Nothing checks their
// types: each must fit the insert that uses it, a wide string for a plain %1 and an int for %3!d!.
std::wstring FormatList(LPCWSTR text, ...) {
    va_list arguments;
    va_start(arguments, text);
    wchar_t buffer[256];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_STRING, text, 0, 0, buffer, 256, &arguments);
    va_end(arguments);
    return length ? std::wstring(buffer, length) : L"<failed>";
}

// %1 without a format is a wide string and %2!u! an unsigned number. %r gives a carriage return
// and %n a full line break, so message 1000 ends in "\r\r\n".
constexpr platform::MessageTableEntry kTable[] = {
    {1000, L"Service %1 stopped with code %2!u!.%r%n"},
    {1001, L"Plain"},
};

}  // namespace

// The system's texts end with a line break; unknown ids fail with ERROR_MR_MID_NOT_FOUND.
TEST(FormatMessage, SystemTexts) {
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     ERROR_ACCESS_DENIED),
              L"Access is denied.\r\n");
    // FORMAT_MESSAGE_MAX_WIDTH_MASK turns the text's own line breaks into spaces, hence the blank
    // at the end in place of "\r\n".
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr,
                     ERROR_FILE_NOT_FOUND),
              L"The system cannot find the file specified. ");
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xDEAD), L"<failed>");
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

// The system's texts in English and in Russian; a neutral language is the user's, Russian; the
// system has no texts in other languages.
TEST(FormatMessage, SystemTextLanguages) {
    constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    struct Case {
        DWORD language;
        const wchar_t* text;
    };
    // Another sublanguage of English still gets the English text. The last id, 0x10419, has the
    // Russian id 0x0419 in its low 16 bits but a further bit above them; it must fail, so the
    // value may not be cut down to 16 bits.
    const Case cases[] = {
        {kEnglish, L"Access is denied.\r\n"},
        {MAKELANGID(LANG_ENGLISH, 0x02), L"Access is denied.\r\n"},
        {kRussian, L"Отказано в доступе.\r\n"},
        {0, L"Отказано в доступе.\r\n"},
        {LANG_USER_DEFAULT, L"Отказано в доступе.\r\n"},
        {LANG_SYSTEM_DEFAULT, L"Отказано в доступе.\r\n"},
        {MAKELANGID(0x07, SUBLANG_DEFAULT), L"<failed>"},
        {0x10419, L"<failed>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(flags, nullptr, ERROR_ACCESS_DENIED, nullptr, c.language), c.text)
            << std::hex << c.language;
    }
    // This reads the error of the last case alone, so the list has to end with a language that
    // fails.
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
    // With a language that has texts, an unknown id gives a different error: the message is
    // missing, not the language.
    EXPECT_EQ(Format(flags, nullptr, 0xDEAD, nullptr, 0), L"<failed>");
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

// The texts of the storage failures the service and the console file report: Win32 codes by
// their number, storage HRESULTs whole, in both languages.
TEST(FormatMessage, StorageFailureTexts) {
    struct Case {
        DWORD id;
        const wchar_t* english;
        const wchar_t* russian;
    };
    // The texts stand here without their line break, which the checks below add. The storage codes
    // are negative as HRESULTs; the cast to DWORD keeps their bits, and so the whole code is the
    // message id.
    const Case cases[] = {
        {ERROR_DISK_FULL, L"There is not enough space on the disk.",
         L"Недостаточно места на диске."},
        {ERROR_WRITE_PROTECT, L"The media is write protected.", L"Носитель защищен от записи."},
        {ERROR_FILE_CORRUPT, L"The file or directory is corrupted and unreadable.",
         L"Файл или папка повреждены. Чтение невозможно."},
        {ERROR_BUSY, L"The requested resource is in use.", L"Требуемый ресурс занят."},
        {ERROR_IO_DEVICE, L"The request could not be performed because of an I/O device error.",
         L"Запрос не был выполнен из-за ошибки ввода/вывода на устройстве."},
        {ERROR_OPEN_FAILED, L"The system cannot open the device or file specified.",
         L"Системе не удается открыть указанное устройство или файл."},
        {static_cast<DWORD>(STG_E_DOCFILECORRUPT), L"The docfile has been corrupted.",
         L"Составной файл поврежден."},
        {static_cast<DWORD>(STG_E_MEDIUMFULL),
         L"There is insufficient disk space to complete operation.",
         L"Недостаточно места на диске для завершения операции."},
    };
    constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    for (const Case& c : cases) {
        EXPECT_EQ(Format(flags, nullptr, c.id), std::wstring(c.english) + L"\r\n") << c.id;
        EXPECT_EQ(Format(flags, nullptr, c.id, nullptr, LANG_USER_DEFAULT),
                  std::wstring(c.russian) + L"\r\n")
            << c.id;
    }
}

// A module's table is found through any address in the module; the system is the fallback.
TEST(FormatMessage, ModuleTable) {
    // The address of a function in this program serves as the module handle, both to register the
    // table and to look it up.
    const auto module = reinterpret_cast<HMODULE>(&Format);
    platform::RegisterMessageTable(module, kTable);
    // Each slot holds either a pointer or a number; the insert's format decides how it is read, so
    // slot 1 must be a string and slot 2 a number.
    const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(L"Монитор"), 3};
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_HMODULE, module, 1000, arguments),
              L"Service Монитор stopped with code 3.\r\r\n");
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves %1 and %2!u! as they stand, but %r and %n still become
    // line breaks.
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, module, 1000),
              L"Service %1 stopped with code %2!u!.\r\r\n");
    // The module's table lacks this id, so the text comes from the system. The same request
    // without FORMAT_MESSAGE_FROM_SYSTEM fails below.
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM, module,
                     ERROR_INVALID_PARAMETER),
              L"The parameter is incorrect.\r\n");
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_HMODULE, module, ERROR_INVALID_PARAMETER), L"<failed>");
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

// Inserts in any order and with formats, escapes, %0, and the errors.
TEST(FormatMessage, InsertsAndEscapes) {
    const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(L"one"), 42,
                                   reinterpret_cast<DWORD_PTR>(L"three")};
    // Formats work as in printf: 42 under !5d! is padded to five places, and under !x! it is 2a. A
    // percent sign before a dot, an exclamation mark or another percent sign gives that character,
    // and %0 ends the message, dropping what follows.
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"%3 %1", L"three one"},
        {L"[%2!5d!] [%2!x!]", L"[   42] [2a]"},
        {L"100%% %. %! done%0 ignored", L"100% . ! done"},
        {L"a%tb%nc", L"a\tb\r\nc"},
        {L"line\r\nnext", L"line\r\nnext"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, c.text, 0, arguments), c.expected) << c.text;
    }
    // Insert numbers count the arguments as passed, not as used, so %2 must find "second" although
    // the text asks for it before %1.
    EXPECT_EQ(FormatList(L"%2 then %1 (%3!d!)", L"first", L"second", -9),
              L"second then first (-9)");
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, L"%1", 0), L"<failed>") << "no arguments";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    wchar_t small[4];
    // The text needs 9 characters with its null and the buffer has 4: the call fails outright and
    // does not return a shortened text.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, L"too long", 0, 0, small, 4, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// An allocated buffer holds the whole text and is freed by LocalFree; a failure leaves it null.
TEST(FormatMessage, AllocatedBuffer) {
    LPWSTR text = reinterpret_cast<LPWSTR>(1);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter is really the address of a pointer
    // that receives the new block, hence the cast. The size of 0 is then only a minimum, and
    // language 0 gives the Russian text.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                       ERROR_NOT_ENOUGH_QUOTA, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text, length), L"Недостаточно квоты для обработки команды.\r\n");
    // The block belongs to the caller; LocalFree returns null when it has freed it.
    EXPECT_EQ(LocalFree(text), nullptr);
    // A value other than null goes in again, so the null found afterwards must have been written
    // by the failing call.
    text = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                             0xDEAD, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr),
              0u);
    EXPECT_EQ(text, nullptr);
}
