// Read-only access to an older installation's registry keys: the key interface the loaders
// read through, its registry implementation and the value readers on a bare key handle.
#pragma once

#include "kernel/types.h"
#include "registry/registry.h"

#include <memory>
#include <string>
#include <vector>

namespace Orvex::Migration {

// Owns one open key handle and closes it once.
class RegKeyHandle {
public:
    RegKeyHandle() = default;
    explicit RegKeyHandle(HKEY key) : key_(key) {}
    RegKeyHandle(RegKeyHandle&& other) noexcept : key_(other.release()) {}
    RegKeyHandle& operator=(RegKeyHandle&& other) noexcept;
    RegKeyHandle(const RegKeyHandle&) = delete;
    RegKeyHandle& operator=(const RegKeyHandle&) = delete;
    ~RegKeyHandle() { reset(); }

    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }
    // Closes the key held and gives the address for a new one.
    HKEY* put();
    HKEY release();
    void reset();

private:
    HKEY key_ = nullptr;
};

// One key of the registry being migrated. Reads leave their output alone when they fail.
class DataKey {
public:
    virtual ~DataKey() = default;

    // True with the sub-key (a name or a relative path) in key; false with key unchanged.
    virtual bool OpenSubKey(std::shared_ptr<DataKey>& key, const std::wstring& name) = 0;
    // Appends the sub-key names in order; the status that ended the listing
    // (ERROR_NO_MORE_ITEMS after the last, ERROR_MORE_DATA at a name of 260 characters or more).
    virtual LONG EnumSubKeys(std::vector<std::wstring>& names) = 0;
    // A REG_DWORD as a flag: non-zero is true.
    virtual bool ReadBool(const std::wstring& name, bool& value) = 0;
    virtual bool ReadLong(const std::wstring& name, LONG& value) = 0;
    virtual bool ReadDword(const std::wstring& name, DWORD& value) = 0;
    // A REG_SZ or REG_EXPAND_SZ (references unexpanded) with its terminator.
    virtual bool ReadString(const std::wstring& name, std::wstring& value) = 0;
    // The registry holds no policy locks: always false, value unchanged.
    virtual bool ReadLockFlag(const std::wstring& name, bool& value) = 0;
};

// A DataKey over one open registry key, which it owns.
class RegistryKey final : public DataKey {
public:
    explicit RegistryKey(RegKeyHandle key) : key_(std::move(key)) {}

    bool OpenSubKey(std::shared_ptr<DataKey>& key, const std::wstring& name) override;
    LONG EnumSubKeys(std::vector<std::wstring>& names) override;
    bool ReadBool(const std::wstring& name, bool& value) override;
    bool ReadLong(const std::wstring& name, LONG& value) override;
    bool ReadDword(const std::wstring& name, DWORD& value) override;
    bool ReadString(const std::wstring& name, std::wstring& value) override;
    bool ReadLockFlag(const std::wstring& name, bool& value) override;

private:
    RegKeyHandle key_;
};

// The key at path below root, opened for reading; empty when it cannot be opened.
std::shared_ptr<DataKey> OpenRegistryKey(HKEY root, const std::wstring& path);

// Opens path below parent for reading; true with the handle in key, false with key unchanged.
bool OpenKeyForReading(HKEY parent, const std::wstring& path, RegKeyHandle& key);
// Appends the sub-key names of key, as DataKey::EnumSubKeys.
LONG EnumKeyNames(HKEY key, std::vector<std::wstring>& names);
// The value readers of DataKey on a bare handle; an empty name reads the default value.
bool ReadFlagValue(HKEY key, const std::wstring& name, bool& value);
bool ReadLongValue(HKEY key, const std::wstring& name, LONG& value);
bool ReadDwordValue(HKEY key, const std::wstring& name, DWORD& value);
bool ReadStringValue(HKEY key, const std::wstring& name, std::wstring& value);

}  // namespace Orvex::Migration
