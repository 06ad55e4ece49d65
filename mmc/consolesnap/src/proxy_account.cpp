// The proxy pages' password encryption, account picker and authentication list entries.
#include "proxy_account.h"

#include "basalt/crypt/crypt_provider.h"
#include "basalt/crypt/secure_buffer.h"
#include "connector/connector.h"
#include "hyper/object_picker.h"

#include "crypt/wincrypt.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/window.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

namespace Orvex::detail {

bool EncryptEditText(const ConnectionHolder& connection, HWND edit, std::size_t maxLength,
                     std::vector<unsigned char>& out) {
    if (!connection || connection->GetImpl() == nullptr) return false;
    basalt::SecureBuffer bytes;
    {
        // The typed text lives in this block only, so its buffer is gone before the key is
        // fetched.
        const int length = edit != nullptr ? ::GetWindowTextLengthW(edit) : 0;
        // One more unit than the text for the terminator: 8 characters need 9 units, 18 bytes.
        basalt::SecureBuffer typed((static_cast<std::size_t>(length) + 1) * sizeof(wchar_t));
        auto* text = reinterpret_cast<wchar_t*>(typed.Data());
        const int read = edit != nullptr ? ::GetWindowTextW(edit, text, length + 1) : 0;
        // Goes by what was really read, not by the length asked for first. With maxLength 10, a
        // text of 12 gives 10 units, and an empty or missing edit gives 0. The terminator is not
        // copied.
        const std::size_t units = std::min(static_cast<std::size_t>(std::max(read, 0)), maxLength);
        if (!basalt::CopyUtf16Bytes(std::wstring_view(text, units), bytes)) return false;
    }
    std::vector<uint8_t> key;
    connection->GetImpl()->GetServiceStateCache().GetServicePublicKey(key);
    basalt::CryptProvider provider;
    // CRYPT_VERIFYCONTEXT uses no stored key container, and CRYPT_SILENT keeps the provider from
    // showing any window.
    if (key.empty() || !provider.Acquire(nullptr, MS_STRONG_PROV_W, PROV_RSA_FULL,
                                         CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        return false;
    }
    basalt::CryptKey publicKey;
    try {
        if (!provider.ImportKey(publicKey, key.data(), key.size(), 0)) return false;
        // Encrypts in place: from here on bytes holds the encrypted block and its size, no longer
        // the password.
        if (!publicKey.Encrypt(bytes, true, 0)) return false;
    } catch (const std::exception&) {
        return false;
    }
    // The first write to out, after the last step that can return false.
    out.assign(bytes.Data(), bytes.Data() + bytes.Size());
    return true;
}

bool PickAccountInto(const ConnectionHolder& connection, HWND owner, int editId) {
    if (!connection || connection->GetImpl() == nullptr) return false;
    // An empty name stands for the local computer and reaches the picker as null.
    const std::wstring computer =
        connection->IsLocal() ? std::wstring() : connection->GetComputerName();
    ObjectPicker picker(computer.empty() ? nullptr : computer.c_str());
    std::wstring name;
    const HRESULT hr = picker.SelectAccount(owner, name);
    // S_FALSE is a success code, so FAILED alone would let it through and overwrite the edit with
    // an empty or unfinished name.
    if (FAILED(hr) || hr == S_FALSE) return false;
    ::SetDlgItemTextW(owner, editId, name.c_str());
    return true;
}

int ProxyAuthItemOf(LONG authType) noexcept {
    // Entries 2 and 3 trade places, so the same call turns a chosen entry back into its type: type
    // 2 gives 3, and 3 gives 2.
    switch (authType) {
        case 1:
            return 1;
        case 2:
            return 3;
        case 3:
            return 2;
        default:
            return 0;
    }
}

}  // namespace Orvex::detail
