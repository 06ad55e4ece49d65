// The registrar: replacements first, then the whole script is parsed into a tree before any key
// is touched, so a script that does not parse changes nothing.
#include "atl/registrar.h"

#include "com/result.h"
#include "kernel/last_error.h"
#include "kernel/module_resources.h"
#include "kernel/text_conversion.h"
#include "registry/registry.h"

#include <cwctype>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Limits how deeply Keys may call itself, so a script with endless nesting fails to parse instead
// of exhausting the stack.
constexpr int kMaxDepth = 64;

// The prefix before a key name. Registering acts on kForceRemove and kDelete; kNoRemove matters
// only when unregistering.
enum class Mark { kNone, kNoRemove, kForceRemove, kDelete };

struct Value {
    std::wstring name;  // empty: the default value
    DWORD type = REG_SZ;
    // The bytes exactly as they go to the registry, including string terminators.
    std::vector<BYTE> data;
};

struct Key {
    Mark mark = Mark::kNone;
    std::wstring name;
    // Set only when the name is followed by =, so a key written without one keeps whatever default
    // value it already has.
    std::optional<Value> default_value;
    std::vector<Value> values;
    std::vector<Key> keys;
};

struct Root {
    HKEY key;
    std::vector<Key> keys;
};

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// A recursive-descent parser over one text. Each method moves at_ past what it reads and returns
// false on a mismatch, and the caller then gives up on the whole script. The text is held by
// reference and has to outlive the parser.
class Parser {
public:
    explicit Parser(const std::wstring& text) : text_(text) {}

    bool Parse(std::vector<Root>& roots) {
        for (;;) {
            std::wstring word;
            bool quoted = false;
            if (!Next(word, quoted)) return true;
            Root root{RootKey(Upper(word)), {}};
            // Root names must be bare words; a quoted 'HKCR' is refused.
            if (root.key == nullptr || quoted) return false;
            if (!Expect(L"{") || !Keys(root.keys, 0)) return false;
            roots.push_back(std::move(root));
        }
    }

private:
    static HKEY RootKey(const std::wstring& name) {
        if (name == L"HKCR" || name == L"HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
        if (name == L"HKCU" || name == L"HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
        if (name == L"HKLM" || name == L"HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
        if (name == L"HKU" || name == L"HKEY_USERS") return HKEY_USERS;
        return nullptr;
    }

    // Keys and values up to the closing brace.
    bool Keys(std::vector<Key>& keys, int depth) {
        if (depth > kMaxDepth) return false;
        for (;;) {
            std::wstring word;
            bool quoted = false;
            if (!Next(word, quoted)) return false;
            if (!quoted && word == L"}") return true;
            if (!quoted && Upper(word) == L"VAL") {
                Value value;
                bool name_quoted = false;
                if (!Next(value.name, name_quoted) || !Expect(L"=") || !ReadValue(value)) {
                    return false;
                }
                // Depth 0 lies directly under a root such as HKCR, where no Key exists to hold the
                // value.
                if (depth == 0) return false;  // a value needs a key
                // The enclosing Key is not within reach here, so values wait in this list until
                // the call that opened the brace collects them.
                pending_values_.push_back(std::move(value));
                continue;
            }
            Key key;
            const std::wstring upper = Upper(word);
            // Only bare words are marks, so a key that is really called Delete has to be quoted in
            // the script.
            if (!quoted && upper == L"NOREMOVE") key.mark = Mark::kNoRemove;
            if (!quoted && upper == L"FORCEREMOVE") key.mark = Mark::kForceRemove;
            if (!quoted && upper == L"DELETE") key.mark = Mark::kDelete;
            // After a mark, the next token is the actual key name.
            if (key.mark != Mark::kNone && !Next(word, quoted)) return false;
            if (!quoted && (word == L"{" || word == L"}" || word == L"=")) return false;
            key.name = word;
            // Remembers the place after the name. What follows is read ahead, and if it is neither
            // = nor {, parsing resumes here so that the token becomes the next key.
            std::size_t save = at_;
            std::wstring token;
            bool token_quoted = false;
            if (Next(token, token_quoted) && !token_quoted && token == L"=") {
                Value value;
                if (!ReadValue(value)) return false;
                key.default_value = std::move(value);
                // The value now belongs to this key, so a later step back must not go behind it.
                save = at_;
                if (!Next(token, token_quoted)) token.clear();
            }
            if (!token_quoted && token == L"{") {
                // Values already read for the enclosing key are set aside while the child's block
                // is parsed. Otherwise the child would take them as its own.
                std::vector<Value> outer = std::move(pending_values_);
                pending_values_.clear();
                if (!Keys(key.keys, depth + 1)) return false;
                key.values = std::move(pending_values_);
                pending_values_ = std::move(outer);
            } else {
                at_ = save;
            }
            keys.push_back(std::move(key));
        }
    }

    // Reads a type letter and a text, and converts them to registry bytes. The type has to be
    // bare; the text may be quoted or bare.
    bool ReadValue(Value& value) {
        std::wstring type, text;
        bool quoted = false;
        if (!Next(type, quoted) || quoted || !Next(text, quoted)) return false;
        type = Upper(type);
        if (type == L"S" || type == L"M") {
            value.type = type == L"S" ? REG_SZ : REG_MULTI_SZ;
            std::wstring stored = text;
            if (value.type == REG_MULTI_SZ) {
                for (std::size_t p = stored.find(L"\\0"); p != std::wstring::npos;
                     p = stored.find(L"\\0", p + 1)) {
                    // Each written \0 becomes one real null character between strings. For a\0b
                    // the stored characters are a, null, b, and then two closing nulls, 5 in all.
                    stored.replace(p, 2, 1, L'\0');
                }
                stored.push_back(L'\0');
            }
            // String sizes in the registry include the terminator, so ab is stored as 3
            // characters, or 6 bytes.
            stored.push_back(L'\0');
            const auto* bytes = reinterpret_cast<const BYTE*>(stored.data());
            value.data.assign(bytes, bytes + stored.size() * sizeof(wchar_t));
            return true;
        }
        if (type == L"D") {
            const std::optional<std::string> narrow = platform::WideToUtf8(text);
            // An empty text is refused here because strtoull would read it as 0 and stop at the
            // terminator, just like a valid number.
            if (!narrow || narrow->empty()) return false;
            char* end = nullptr;
            // Base 0 lets the prefix decide: 16, 0x10 and 020 all give sixteen.
            const unsigned long long number = std::strtoull(narrow->c_str(), &end, 0);
            // Refuses trailing characters and numbers beyond 32 bits. On overflow strtoull returns
            // its largest value, which fails the same test.
            if (*end != '\0' || number > 0xFFFFFFFFull) return false;
            const auto dword = static_cast<DWORD>(number);
            value.type = REG_DWORD;
            value.data.assign(reinterpret_cast<const BYTE*>(&dword),
                              reinterpret_cast<const BYTE*>(&dword) + 4);
            return true;
        }
        if (type == L"B") {
            // Two digits make one byte, so an odd count cannot be split. For example, 0aFF gives 0
            // * 16 + 10 = 10 and 15 * 16 + 15 = 255.
            if (text.size() % 2 != 0) return false;
            value.type = REG_BINARY;
            for (std::size_t i = 0; i < text.size(); i += 2) {
                const int high = Hex(text[i]), low = Hex(text[i + 1]);
                if (high < 0 || low < 0) return false;
                value.data.push_back(static_cast<BYTE>(high * 16 + low));
            }
            return true;
        }
        return false;
    }

    static int Hex(wchar_t c) {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        return -1;
    }

    bool Expect(const wchar_t* what) {
        std::wstring word;
        bool quoted = false;
        return Next(word, quoted) && !quoted && word == what;
    }

    // The next token: a quoted text ('' inside is a quote) or a run of other characters.
    bool Next(std::wstring& word, bool& quoted) {
        while (at_ < text_.size() && std::iswspace(static_cast<wint_t>(text_[at_]))) ++at_;
        if (at_ >= text_.size()) return false;
        word.clear();
        quoted = false;
        const wchar_t c = text_[at_];
        if (c == L'\'') {
            quoted = true;
            ++at_;
            for (;;) {
                if (at_ >= text_.size()) return false;
                if (text_[at_] == L'\'') {
                    // A doubled quote adds one quote and the text goes on; a single one ends it.
                    // Thus 'it''s' reads as it's, and '' alone is an empty text.
                    if (at_ + 1 < text_.size() && text_[at_ + 1] == L'\'') {
                        word += L'\'';
                        at_ += 2;
                        continue;
                    }
                    ++at_;
                    return true;
                }
                word += text_[at_++];
            }
        }
        // Braces and '=' are tokens of their own only when spaces set them apart, so a bare
        // {clsid} is one name.
        while (at_ < text_.size() && !std::iswspace(static_cast<wint_t>(text_[at_]))) {
            word += text_[at_++];
        }
        return true;
    }

    const std::wstring& text_;
    std::size_t at_ = 0;
    std::vector<Value> pending_values_;
};

HRESULT FromStatus(LSTATUS status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<ULONG>(status));
}

HRESULT SetValue(HKEY key, const Value& value) {
    // A null name addresses the key's default value.
    return FromStatus(RegSetValueExW(key, value.name.empty() ? nullptr : value.name.c_str(), 0,
                                     value.type, value.data.data(),
                                     static_cast<DWORD>(value.data.size())));
}

// Writes the keys in script order, each one before its sub-keys. The first failure ends the walk,
// and what was written up to then stays.
HRESULT RegisterKeys(HKEY parent, const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        if (key.mark == Mark::kDelete || key.mark == Mark::kForceRemove) {
            const LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
            // A key that does not exist is already gone, so that status is not a failure.
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
                return FromStatus(status);
            if (key.mark == Mark::kDelete) continue;
        }
        HKEY opened = nullptr;
        // Opens the key if it exists and creates it otherwise, so registering again over an
        // earlier registration works.
        RETURN_IF_FAILED(FromStatus(RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, 0,
                                                    KEY_ALL_ACCESS, nullptr, &opened, nullptr)));
        HRESULT hr = S_OK;
        if (key.default_value) hr = SetValue(opened, *key.default_value);
        for (const Value& value : key.values) {
            // Errors are carried in hr instead of returned at once, so that the handle is closed
            // below on every path.
            if (SUCCEEDED(hr)) hr = SetValue(opened, value);
        }
        if (SUCCEEDED(hr)) hr = RegisterKeys(opened, key.keys);
        RegCloseKey(opened);
        RETURN_IF_FAILED(hr);
    }
    return S_OK;
}

// Undoes a registration as far as it can: a key that cannot be opened is skipped, and no error is
// reported.
void UnregisterKeys(HKEY parent, const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        // Registering only removes such a key, so there is nothing to undo.
        if (key.mark == Mark::kDelete) continue;
        if (key.mark == Mark::kForceRemove) {
            RegDeleteTreeW(parent, key.name.c_str());
            continue;
        }
        HKEY opened = nullptr;
        if (RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) {
            continue;
        }
        // Sub-keys go first, because a key can be deleted only once it has none.
        UnregisterKeys(opened, key.keys);
        // The key itself and its values stay, but its sub-keys have already been handled above.
        if (key.mark == Mark::kNoRemove) {
            RegCloseKey(opened);
            continue;
        }
        // This matters when the key survives because it holds sub-keys from elsewhere: the
        // script's named values are still removed.
        for (const Value& value : key.values) RegDeleteValueW(opened, value.name.c_str());
        RegCloseKey(opened);
        // Only a key left without sub-keys goes; RegDeleteKeyW refuses the others.
        RegDeleteKeyW(parent, key.name.c_str());
    }
}

}  // namespace

HRESULT CRegObject::AddReplacement(LPCOLESTR key, LPCOLESTR item) noexcept {
    if (key == nullptr || item == nullptr) return E_INVALIDARG;
    try {
        // Names are stored in upper case and looked up the same way in Run, so %module% finds
        // MODULE. Adding a name again replaces its text.
        replacements_[Upper(key)] = item;
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT CRegObject::ClearReplacements() noexcept {
    replacements_.clear();
    return S_OK;
}

HRESULT CRegObject::StringRegister(LPCOLESTR data) noexcept { return Run(data, true); }

HRESULT CRegObject::StringUnregister(LPCOLESTR data) noexcept { return Run(data, false); }

HRESULT CRegObject::ResourceRegister(HMODULE module, UINT id, LPCOLESTR szType) noexcept {
    return RunResource(module, id, szType, true);
}

HRESULT CRegObject::ResourceUnregister(HMODULE module, UINT id, LPCOLESTR szType) noexcept {
    return RunResource(module, id, szType, false);
}

HRESULT CRegObject::RunResource(HMODULE module, UINT id, LPCOLESTR type,
                                bool do_register) noexcept {
    try {
        // A resource id has 16 bits. Without this test the cast below would turn 65537 into 1 and
        // find another resource.
        if (id > 0xFFFF) return E_INVALIDARG;
        const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(static_cast<WORD>(id)), type);
        if (found == nullptr) return HRESULT_FROM_WIN32(GetLastError());
        const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
        // The resource is read as UTF-8 with its size given explicitly, since resource data need
        // not end in a null.
        const std::optional<std::wstring> text =
            platform::Utf8ToWide(std::string_view(bytes, SizeofResource(module, found)));
        if (!text) return DISP_E_EXCEPTION;
        return Run(text->c_str(), do_register);
    }
    CATCH_RETURN()
}

HRESULT CRegObject::Run(LPCOLESTR data, bool do_register) noexcept {
    if (data == nullptr) return E_INVALIDARG;
    try {
        // %NAME% takes its replacement, %% gives one %; an unknown name fails the script.
        // Inside quotes a replacement's own quotes are doubled, so a path with a quote stays
        // one text instead of ending it.
        const std::wstring source = data;
        std::wstring text;
        bool quoted = false;
        for (std::size_t i = 0; i < source.size(); ++i) {
            if (source[i] == L'\'') {
                // A doubled quote inside a quoted text is copied as a pair and does not end the
                // text, so quoted keeps matching what the parser will see.
                if (quoted && i + 1 < source.size() && source[i + 1] == L'\'') {
                    text += L"''";
                    ++i;
                    continue;
                }
                quoted = !quoted;
            }
            if (source[i] != L'%') {
                text += source[i];
                continue;
            }
            const std::size_t end = source.find(L'%', i + 1);
            if (end == std::wstring::npos) return DISP_E_EXCEPTION;
            // Two adjacent percent signs enclose no name and stand for one literal %.
            if (end == i + 1) {
                text += L'%';
            } else {
                const auto found = replacements_.find(Upper(source.substr(i + 1, end - i - 1)));
                if (found == replacements_.end()) return DISP_E_EXCEPTION;
                for (const wchar_t c : found->second) {
                    // Replacement text goes straight to the output and is not scanned again, so a
                    // % inside it stays as it is. Within quotes, C:\it's is written as C:\it''s.
                    text += c;
                    if (quoted && c == L'\'') text += L'\'';
                }
            }
            // Moves to the closing %, and the loop's own increment then steps past it.
            i = end;
        }
        std::vector<Root> roots;
        if (!Parser(text).Parse(roots)) return DISP_E_EXCEPTION;
        for (const Root& root : roots) {
            if (do_register) {
                // Roots are applied in script order, and a failure leaves the earlier ones
                // written. Unregistering has no such stop and goes through all roots.
                RETURN_IF_FAILED(RegisterKeys(root.key, root.keys));
            } else {
                UnregisterKeys(root.key, root.keys);
            }
        }
        return S_OK;
    }
    CATCH_RETURN()
}
