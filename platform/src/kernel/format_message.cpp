// FormatMessageW over the system's table of texts and the tables modules register, keyed by the
// loaded object (its link map) that holds the module's address.
#include "kernel/format_message.h"

#include "ole/stream.h"

#include "crt/wide_printf.h"
#include "kernel/langid.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/locale_info.h"
#include "kernel/message_table.h"
#include "kernel/winerror.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// One system message in both languages. The texts carry no line end; SystemTextOf adds it.
struct SystemText {
    DWORD id;
    const wchar_t* english;
    const wchar_t* russian;
};

// The system's texts for the codes this layer reports, as Windows words them in English and in
// Russian.
constexpr SystemText kSystemTexts[] = {
    {ERROR_SUCCESS, L"The operation completed successfully.", L"Операция успешно завершена."},
    {ERROR_INVALID_FUNCTION, L"Incorrect function.", L"Неверная функция."},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.",
     L"Не удается найти указанный файл."},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified.",
     L"Системе не удается найти указанный путь."},
    {ERROR_TOO_MANY_OPEN_FILES, L"The system cannot open the file.",
     L"Системе не удается открыть файл."},
    {ERROR_ACCESS_DENIED, L"Access is denied.", L"Отказано в доступе."},
    {ERROR_WRITE_PROTECT, L"The media is write protected.", L"Носитель защищен от записи."},
    {ERROR_INVALID_HANDLE, L"The handle is invalid.", L"Неверный дескриптор."},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory resources are available to process this command.",
     L"Недостаточно памяти для обработки команды."},
    {ERROR_BAD_FORMAT, L"An attempt was made to load a program with an incorrect format.",
     L"Была сделана попытка загрузить программу, имеющую неверный формат."},
    {ERROR_INVALID_DATA, L"The data is invalid.", L"Недопустимые данные."},
    {ERROR_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation.",
     L"Недостаточно памяти для завершения операции."},
    {ERROR_SHARING_VIOLATION,
     L"The process cannot access the file because it is being used by another process.",
     L"Процесс не может получить доступ к файлу, так как этот файл занят другим процессом."},
    {ERROR_LOCK_VIOLATION,
     L"The process cannot access the file because another process has locked a portion of the "
     L"file.",
     L"Процесс не может получить доступ к файлу, так как часть этого файла заблокирована другим "
     L"процессом."},
    {ERROR_HANDLE_EOF, L"Reached the end of the file.", L"Достигнут конец файла."},
    {ERROR_NOT_SUPPORTED, L"The request is not supported.", L"Такой запрос не поддерживается."},
    {ERROR_BAD_NETPATH, L"The network path was not found.", L"Не найден сетевой путь."},
    {ERROR_FILE_EXISTS, L"The file exists.", L"Файл существует."},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect.", L"Параметр задан неверно."},
    {ERROR_BROKEN_PIPE, L"The pipe has been ended.", L"Канал был закрыт."},
    {ERROR_OPEN_FAILED, L"The system cannot open the device or file specified.",
     L"Системе не удается открыть указанное устройство или файл."},
    {ERROR_DISK_FULL, L"There is not enough space on the disk.", L"Недостаточно места на диске."},
    {ERROR_CALL_NOT_IMPLEMENTED, L"This function is not supported on this system.",
     L"Эта функция не поддерживается для этой системы."},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small.",
     L"Область данных, переданная системному вызову, слишком мала."},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect.",
     L"Синтаксическая ошибка в имени файла, имени папки или метке тома."},
    {ERROR_BUSY, L"The requested resource is in use.", L"Требуемый ресурс занят."},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found.",
     L"Не найден указанный модуль."},
    {ERROR_PROC_NOT_FOUND, L"The specified procedure could not be found.",
     L"Не найдена указанная процедура."},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists.",
     L"Невозможно создать файл, так как он уже существует."},
    {ERROR_PIPE_BUSY, L"All pipe instances are busy.", L"Все копии канала заняты."},
    {ERROR_NO_DATA, L"The pipe is being closed.", L"Идет закрытие канала."},
    {ERROR_MORE_DATA, L"More data is available.", L"Имеются дополнительные данные."},
    {WAIT_TIMEOUT, L"The wait operation timed out.", L"Время ожидания операции истекло."},
    {ERROR_NO_MORE_ITEMS, L"No more data is available.", L"Больше данных нет."},
    {ERROR_NOT_OWNER, L"Attempt to release mutex not owned by caller.",
     L"Попытка освободить мьютекс, не принадлежащий вызывающему объекту."},
    {ERROR_IO_DEVICE, L"The request could not be performed because of an I/O device error.",
     L"Запрос не был выполнен из-за ошибки ввода/вывода на устройстве."},
    {ERROR_NOT_FOUND, L"Element not found.", L"Элемент не найден."},
    {ERROR_CANCELLED, L"The operation was canceled by the user.",
     L"Операция была отменена пользователем."},
    {ERROR_CONNECTION_REFUSED, L"The remote computer refused the network connection.",
     L"Удаленный компьютер отклонил это сетевое подключение."},
    {ERROR_LOGON_FAILURE, L"The user name or password is incorrect.",
     L"Неверное имя пользователя или пароль."},
    {ERROR_FILE_CORRUPT, L"The file or directory is corrupted and unreadable.",
     L"Файл или папка повреждены. Чтение невозможно."},
    {ERROR_NO_TOKEN, L"An attempt was made to reference a token that does not exist.",
     L"Попытка сослаться на несуществующий маркер."},
    {ERROR_ACCOUNT_RESTRICTION, L"Account restrictions are preventing this user from signing in.",
     L"Ограничения учетной записи не позволяют этому пользователю войти в систему."},
    {ERROR_ACCOUNT_EXPIRED, L"The user's account has expired.",
     L"Срок действия учетной записи пользователя истек."},
    {ERROR_PASSWORD_MUST_CHANGE, L"The user's password must be changed before signing in.",
     L"Необходимо изменить пароль пользователя перед входом в систему."},
    {ERROR_INVALID_ACL, L"The access control list (ACL) structure is invalid.",
     L"Недопустимая структура списка управления доступом (ACL)."},
    {ERROR_INVALID_SECURITY_DESCR, L"The security descriptor structure is invalid.",
     L"Недопустимая структура дескриптора безопасности."},
    {ERROR_INVALID_WINDOW_HANDLE, L"Invalid window handle.", L"Неверный дескриптор окна."},
    {ERROR_TIMEOUT, L"This operation returned because the timeout period expired.",
     L"Эта операция возвратила результат, так как истекло время ожидания."},
    {ERROR_NOT_ENOUGH_QUOTA, L"Not enough quota is available to process this command.",
     L"Недостаточно квоты для обработки команды."},
    // Storage HRESULTs are looked up whole.
    {static_cast<DWORD>(STG_E_MEDIUMFULL),
     L"There is insufficient disk space to complete operation.",
     L"Недостаточно места на диске для завершения операции."},
    {static_cast<DWORD>(STG_E_DOCFILECORRUPT), L"The docfile has been corrupted.",
     L"Составной файл поврежден."},
};

// Maps a loaded object to its messages by id. RegisterMessageTable writes it and ModuleText reads
// it, both under the lock.
struct ModuleTables {
    std::mutex lock;
    // The outer key is a link map address, used for identity only. The inner map keeps pointers to
    // the texts, not copies, so registered texts must stay valid as long as they can be looked up.
    std::map<const void*, std::map<DWORD, const wchar_t*>> tables;
};

// Built on first use, so a module may register its messages before the static objects of this file
// would otherwise be ready.
ModuleTables& Tables() {
    static ModuleTables* const tables = new ModuleTables;  // never destroyed
    return *tables;
}

// The loaded object that holds the address (null: the executable); null when none does.
const void* ObjectOf(HMODULE module) {
    link_map* map = nullptr;
    if (module == nullptr) {
        // A null name asks for the main program, which is already loaded; RTLD_NOLOAD makes sure
        // nothing new is brought in.
        void* self = dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
        if (self == nullptr) return nullptr;
        if (dlinfo(self, RTLD_DI_LINKMAP, &map) != 0) map = nullptr;
        // Drops just the reference taken above. The main program stays loaded, so its link map
        // remains valid as a key.
        dlclose(self);
        return map;
    }
    Dl_info info;
    void* extra = nullptr;
    // Any address inside a module leads to the same link map, so registration and lookup may pass
    // different addresses of one module. A result of 0 means that no loaded object contains the
    // address. The call requires info, though only the link map is used.
    if (dladdr1(module, &info, &extra, RTLD_DL_LINKMAP) == 0) return nullptr;
    return extra;
}

// The module's text for the id, or nullopt when the module, its table or the id is unknown. It
// sets no last error, since FormatMessageW may still turn to the system's texts.
std::optional<std::wstring> ModuleText(HMODULE module, DWORD id) {
    // Resolved before the lock is taken, so the lock isn't held while the dynamic loader is asked.
    const void* object = ObjectOf(module);
    ModuleTables& tables = Tables();
    std::scoped_lock lock(tables.lock);
    const auto table = tables.tables.find(object);
    if (object == nullptr || table == tables.tables.end()) return std::nullopt;
    const auto found = table->second.find(id);
    if (found == table->second.end()) return std::nullopt;
    return std::wstring(found->second);
}

// The system's text in the language: a neutral one is the user's (Russian here, as the default
// locale is). Nullopt with ERROR_MR_MID_NOT_FOUND for an unknown id, ERROR_RESOURCE_LANG_NOT_FOUND
// for a language the system has no texts in.
std::optional<std::wstring> SystemTextOf(DWORD id, DWORD language) {
    // The primary language is the low 10 bits of the id: 0x0409 gives 0x09, English. Regional
    // variants of one language therefore share its texts.
    WORD primary = PRIMARYLANGID(static_cast<LANGID>(language));
    if (primary == LANG_NEUTRAL) primary = PRIMARYLANGID(static_cast<LANGID>(kDefaultLocale));
    // The range test uses the full value because the cast to LANGID drops the upper bits: 0x10409
    // would otherwise pass as English.
    if (language > 0xFFFF || (primary != LANG_RUSSIAN && primary != LANG_ENGLISH)) {
        SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
        return std::nullopt;
    }
    for (const SystemText& entry : kSystemTexts) {
        if (entry.id != id) continue;
        // The line end belongs to the message, as in Windows. Expand turns it into a space when
        // the caller asks for joined lines.
        return std::wstring(primary == LANG_RUSSIAN ? entry.russian : entry.english) + L"\r\n";
    }
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return std::nullopt;
}

// The arguments of the inserts, one pointer-sized value each.
class Arguments {
public:
    // At most one of the two is meant to be set; with both null, Get fails, and so does a message
    // that has inserts to fill.
    Arguments(const DWORD_PTR* array, va_list* list) : array_(array), list_(list) {}

    // Argument number (1-based); false when there are no arguments.
    bool Get(unsigned number, DWORD_PTR& value) {
        if (array_) {
            // The array carries no length, so the caller must supply as many values as the highest
            // insert number in the message. Number must be at least 1, which Expand ensures.
            value = array_[number - 1];
            return true;
        }
        // A va_list can only be read forward, so values are kept as they are read. If %2 comes
        // before %1, the first call reads two values and the second takes read_[0]. Reading goes
        // through the pointer, so it advances the caller's own list.
        if (list_ == nullptr) return false;
        while (read_.size() < number) read_.push_back(va_arg(*list_, DWORD_PTR));
        value = read_[number - 1];
        return true;
    }

private:
    const DWORD_PTR* array_;
    va_list* list_;
    // Values taken from list_ so far; argument n is at index n - 1. It stays empty when an array
    // is used.
    std::vector<DWORD_PTR> read_;
};

// One insert formatted with its printf format (without the %).
bool FormatInsert(const std::wstring& spec, DWORD_PTR value, std::wstring& out) {
    // The insert's format comes without its percent sign: "08x" becomes "%08x".
    const std::wstring format = L"%" + spec;
    wchar_t text[512];
    int length = -1;
    // The last character decides how the value is passed on, because a pointer-sized integer must
    // be turned into the type the format expects.
    const wchar_t type = spec.empty() ? L's' : spec.back();
    // Without one of these prefixes integers are cut to 32 bits, so 0xFFFFFFFF printed with "d"
    // gives -1. With "lld" the same value gives 4294967295.
    const bool wide64 =
        spec.find(L"I64") != std::wstring::npos || spec.find(L"ll") != std::wstring::npos;
    switch (type) {
        case L's':
        case L'S':
            // A null string fails the insert, and with it the whole message, before anything is
            // read through the pointer.
            if (value == 0) return false;
            length = _snwprintf(text, std::size(text), format.c_str(),
                                reinterpret_cast<const void*>(value));
            break;
        case L'd':
        case L'i':
            length =
                wide64 ? _snwprintf(text, std::size(text), format.c_str(),
                                    static_cast<long long>(value))
                       : _snwprintf(text, std::size(text), format.c_str(), static_cast<int>(value));
            break;
        case L'u':
        case L'x':
        case L'X':
        case L'o':
            length = wide64 ? _snwprintf(text, std::size(text), format.c_str(),
                                         static_cast<unsigned long long>(value))
                            : _snwprintf(text, std::size(text), format.c_str(),
                                         static_cast<unsigned>(value));
            break;
        case L'c':
        case L'C':
            length = _snwprintf(text, std::size(text), format.c_str(), static_cast<int>(value));
            break;
        case L'p':
            length =
                _snwprintf(text, std::size(text), format.c_str(), reinterpret_cast<void*>(value));
            break;
        default:
            // Other types are refused, floating point among them: the argument is one
            // pointer-sized integer, which such a format would misread.
            return false;
    }
    // An insert may have at most 511 characters. A longer one fails the message instead of being
    // cut short.
    if (length < 0 || static_cast<std::size_t>(length) >= std::size(text)) return false;
    out.append(text, static_cast<std::size_t>(length));
    return true;
}

// The message with its inserts and escapes replaced; empty with ok false for a bad insert.
std::wstring Expand(const std::wstring& source, DWORD flags, Arguments& arguments, bool& ok) {
    // Walks the text once. Each branch leaves i on the last character it used, and the loop's own
    // step moves past it.
    ok = true;
    const bool ignore_inserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    // Any nonzero width turns this on; the width itself isn't used to wrap lines.
    const bool join_lines = (flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0;
    std::wstring out;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const wchar_t c = source[i];
        if (join_lines && (c == L'\r' || c == L'\n')) {
            // A CR LF pair counts as one break and becomes a single space. Breaks written as %n
            // are added further down and stay, even when lines are joined.
            if (c == L'\r' && i + 1 < source.size() && source[i + 1] == L'\n') ++i;
            out += L' ';
            continue;
        }
        // A percent sign at the very end has nothing to escape and is copied as it is.
        if (c != L'%' || i + 1 >= source.size()) {
            out += c;
            continue;
        }
        const wchar_t next = source[i + 1];
        if (next >= L'1' && next <= L'9') {
            std::size_t end = i + 2;
            unsigned number = static_cast<unsigned>(next - L'0');
            // Takes at most one more digit, so numbers run from 1 to 99 and a third digit is plain
            // text. In "%12!08x!" the number is 12, end stops at index 3 on the '!', the closing
            // one is at 7, the format is "08x", and end becomes 8.
            if (end < source.size() && source[end] >= L'0' && source[end] <= L'9') {
                number = number * 10 + static_cast<unsigned>(source[end] - L'0');
                ++end;
            }
            // An insert without a format between exclamation marks is a string.
            std::wstring spec = L"s";
            if (end < source.size() && source[end] == L'!') {
                const auto close = source.find(L'!', end + 1);
                // A format that is never closed makes the message invalid, even when inserts are
                // to be ignored, as this test comes first.
                if (close == std::wstring::npos) {
                    ok = false;
                    return {};
                }
                spec = source.substr(end + 1, close - end - 1);
                end = close + 1;
            }
            if (ignore_inserts) {
                // Copies the insert unchanged, number and format included, so the result can be
                // formatted later with real arguments.
                out.append(source, i, end - i);
            } else {
                DWORD_PTR value = 0;
                if (!arguments.Get(number, value) || !FormatInsert(spec, value, out)) {
                    // A missing argument or a value that can't be formatted drops all the text
                    // built so far; the caller gets no partial message.
                    ok = false;
                    return {};
                }
            }
            // One less than end, because the loop adds one before the next character.
            i = end - 1;
            continue;
        }
        // Steps over the character after the percent sign. These escapes are replaced even when
        // inserts are ignored.
        ++i;
        switch (next) {
            case L'0':
                // %0 ends the message here, so whatever follows it, a final line break included,
                // is dropped.
                return out;
            case L'n':
                out += L"\r\n";
                break;
            case L'r':
                out += L'\r';
                break;
            case L't':
                out += L'\t';
                break;
            default:
                // The percent sign goes and the character stays, which is how a literal percent
                // sign or a leading space is written.
                out += next;  // %% %. %! %space
                break;
        }
    }
    return out;
}

}  // namespace

namespace platform {

// Adds a module's messages to those FormatMessageW can find. The module may be null for the
// executable; an address in no loaded object is ignored without an error.
void RegisterMessageTable(HMODULE module, std::span<const MessageTableEntry> entries) {
    const void* object = ObjectOf(module);
    if (object == nullptr) return;
    ModuleTables& tables = Tables();
    std::scoped_lock lock(tables.lock);
    auto& table = tables.tables[object];
    // emplace keeps the first text given for an id. Registering again adds new ids but doesn't
    // replace texts already there.
    for (const MessageTableEntry& entry : entries) table.emplace(entry.id, entry.text);
}

}  // namespace platform

// Finds the text, expands it in memory, and only then touches the output. Returns the length
// without the terminator, or 0 on failure.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id,
                     LPWSTR buffer, DWORD size, va_list* arguments) noexcept {
    const bool allocate = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
    // With the allocate flag, buffer isn't text space but the address of a pointer that receives
    // the new block.
    auto* allocated = reinterpret_cast<LPWSTR*>(buffer);
    // Cleared before any check, so the caller finds null there after every later failure.
    if (allocate && allocated) *allocated = nullptr;
    // Size 0 is accepted when allocating, where it is a minimum and not a capacity.
    if (buffer == nullptr || (size == 0 && !allocate)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        std::optional<std::wstring> text;
        // A string given by the caller wins over both tables, and message_id and language_id then
        // play no part.
        if (flags & FORMAT_MESSAGE_FROM_STRING) {
            if (source == nullptr) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            text = static_cast<LPCWSTR>(source);
        } else {
            // With both flags set the module is asked first, and the system's texts serve as the
            // fallback. The language doesn't matter for a module, which has one text per id.
            if (flags & FORMAT_MESSAGE_FROM_HMODULE) {
                text = ModuleText(const_cast<HMODULE>(source), message_id);
            }
            if (!text && (flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
                text = SystemTextOf(message_id, language_id);
                // Returns at once to keep the error SystemTextOf has set, which tells an unknown
                // id from an unknown language.
                if (!text) return 0;
            }
            if (!text) {
                SetLastError(ERROR_MR_MID_NOT_FOUND);
                return 0;
            }
        }
        // With the array flag the parameter is really a pointer to the first value, hence the
        // cast; otherwise it is a va_list. Just one of the two is passed on.
        Arguments values((flags & FORMAT_MESSAGE_ARGUMENT_ARRAY)
                             ? reinterpret_cast<const DWORD_PTR*>(arguments)
                             : nullptr,
                         (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) ? nullptr : arguments);
        bool ok = false;
        // The message is complete before its size is checked, so a buffer of the caller's is never
        // left half written.
        const std::wstring message = Expand(*text, flags, values, ok);
        if (!ok) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (allocate) {
            // The caller's size is the least to allocate. A message of 10 characters takes 11 with
            // size 0 and 64 with size 64.
            const std::size_t characters = std::max<std::size_t>(message.size() + 1, size);
            // LocalAlloc takes bytes, hence the factor. The block passes to the caller, who frees
            // it with LocalFree.
            buffer = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, characters * sizeof(wchar_t)));
            if (buffer == nullptr) return 0;
            *allocated = buffer;
        } else if (message.size() + 1 > size) {
            // size counts characters and must include the terminator: 10 characters need a size of
            // 11. Nothing is cut to fit.
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        // The extra character copied is the terminator, which the returned count leaves out.
        std::wmemcpy(buffer, message.c_str(), message.size() + 1);
        return static_cast<DWORD>(message.size());
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so running out of memory must become an error code here
        // instead of ending the process.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}
