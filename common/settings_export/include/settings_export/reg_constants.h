// The key and value names of an older installation's registry, by entry index in the table of
// its layout, and the folders in which the current product keeps its data.
#pragma once

#include <map>
#include <string>

namespace Orvex::Migration {

// One layout's table of entry index to text, empty until filled.
class RegConstants_Base {
public:
    virtual ~RegConstants_Base() = default;

    // Puts the layout's entries into the table; a derived layout fills its base's first.
    virtual void Fill() = 0;

    // The entry's text; empty for an index the table does not set.
    std::wstring Get(int index) const;

protected:
    void Set(int index, std::wstring text) { entries_[index] = std::move(text); }

private:
    std::map<int, std::wstring> entries_;
};

// Layout 0: keys below "SOFTWARE\VeltronaLab\Holmar6".
class RegConstants_Orvex6_MP3 : public RegConstants_Base {
public:
    void Fill() override;
};

// Layout 1: keys below "SOFTWARE\VeltronaLab\protected\Holmar80".
class RegConstants_Orvex6_MP4 : public RegConstants_Orvex6_MP3 {
public:
    void Fill() override;
};

// Layout 2: as layout 1, with the updater's task settings in "settings\TaskSettingsLocal".
class RegConstants_Orvex6_MP4_VLT : public RegConstants_Orvex6_MP4 {
public:
    void Fill() override;
};

// The shared, filled table of a layout: 0 and 1 select theirs, any other number layout 2.
// Created once on first use, also when first uses race.
const RegConstants_Base& GetRegConstants(int layout);

// The entry's text in the layout's table; empty when the table has no such entry.
std::wstring GetRegConstant(int index, int layout);

// The folder of the current product's data, ending with "\": the common application-data
// folder or, when that cannot be had, "%AllUsersProfile%\Application Data\" expanded (as
// written when the variable is unset), followed by the product's folder.
std::wstring GetProductDataFolder();
// GetProductDataFolder() followed by "Reports\".
std::wstring GetReportsFolder();
// GetProductDataFolder() followed by "Update\Distribution\".
std::wstring GetUpdateDistributionFolder();

}  // namespace Orvex::Migration
