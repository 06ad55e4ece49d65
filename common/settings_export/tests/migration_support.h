// Values of an older installation written by table entry for the migration tests, and a key
// double over a real registry key that refuses chosen sub-keys or ends its listing early.
#pragma once

#include "settings_export/reg_constants.h"
#include "settings_export/registry_key.h"
#include "settings_export/testing/older_installation.h"

#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Orvex::Migration::testing {

// A DWORD or a text at a sub-key (raw path, empty for the key itself) by table entry; a negative
// entry only makes the sub-key.
struct MigrationValue {
    std::wstring sub_key;
    int entry;
    bool text;
    DWORD number;
    std::wstring string;
};

inline MigrationValue Dword(int entry, DWORD number, std::wstring sub_key = L"") {
    return {std::move(sub_key), entry, false, number, L""};
}
inline MigrationValue Text(int entry, std::wstring text, std::wstring sub_key = L"") {
    return {std::move(sub_key), entry, true, 0, std::move(text)};
}
inline MigrationValue SubKey(std::wstring sub_key) {
    return {std::move(sub_key), -1, false, 0, L""};
}

inline std::vector<RegistryEntry> MigrationEntries(const std::wstring& key,
                                                   const std::vector<MigrationValue>& values,
                                                   int layout) {
    std::vector<RegistryEntry> entries{KeyEntry(key)};
    for (const MigrationValue& v : values) {
        const std::wstring path = v.sub_key.empty() ? key : key + L"\\" + v.sub_key;
        if (v.entry < 0) {
            entries.push_back(KeyEntry(path));
        } else if (v.text) {
            entries.push_back(StringEntry(path, GetRegConstant(v.entry, layout), v.string));
        } else {
            entries.push_back(DwordEntry(path, GetRegConstant(v.entry, layout), v.number));
        }
    }
    return entries;
}

inline void WriteMigrationValues(const std::wstring& key, const std::vector<MigrationValue>& values,
                                 int layout) {
    ASSERT_EQ(WriteEntries(MigrationEntries(key, values, layout)), ERROR_SUCCESS);
}

// Passes every call to the real key, except that the sub-keys named in refused (by the name
// given to OpenSubKey) do not open and a listing ends with listing_status when it is set.
// Sub-keys it opens are wrapped the same way.
class ScriptedKey final : public DataKey {
public:
    ScriptedKey(std::shared_ptr<DataKey> real, std::set<std::wstring> refused,
                LONG listing_status = ERROR_SUCCESS)
        : real_(std::move(real)), refused_(std::move(refused)), listing_status_(listing_status) {}

    bool OpenSubKey(std::shared_ptr<DataKey>& key, const std::wstring& name) override {
        if (refused_.count(name) != 0) return false;
        std::shared_ptr<DataKey> opened;
        if (!real_->OpenSubKey(opened, name)) return false;
        key = std::make_shared<ScriptedKey>(std::move(opened), refused_, listing_status_);
        return true;
    }
    LONG EnumSubKeys(std::vector<std::wstring>& names) override {
        const LONG status = real_->EnumSubKeys(names);
        return listing_status_ == ERROR_SUCCESS ? status : listing_status_;
    }
    bool ReadBool(const std::wstring& name, bool& value) override {
        return real_->ReadBool(name, value);
    }
    bool ReadLong(const std::wstring& name, LONG& value) override {
        return real_->ReadLong(name, value);
    }
    bool ReadDword(const std::wstring& name, DWORD& value) override {
        return real_->ReadDword(name, value);
    }
    bool ReadString(const std::wstring& name, std::wstring& value) override {
        return real_->ReadString(name, value);
    }
    bool ReadLockFlag(const std::wstring& name, bool& value) override {
        return real_->ReadLockFlag(name, value);
    }

private:
    std::shared_ptr<DataKey> real_;
    std::set<std::wstring> refused_;
    LONG listing_status_;
};

}  // namespace Orvex::Migration::testing
