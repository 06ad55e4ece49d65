// The loaders of an older installation's real-time protection and on-demand scan settings: the
// protection level or the custom values, the actions and the scan scope of one task's profile.
#pragma once

#include "settings/task_settings_v6.h"
#include "settings_export/data_loader.h"
#include "settings_export/registry_key.h"

#include "kernel/types.h"

#include <memory>
#include <string>

namespace Orvex::Migration {

// The steps both kinds of scan task share; the derived loaders supply what differs.
template <class T>
class ScanTaskSettingsLoader : public DataLoader<T> {
public:
    using ScanSettings = typename T::ScanSettings;
    using ScanArea = typename T::ScanArea;
    using ScanAreas = Settings::SharedList<ScanArea>;

    // The profile key of the task (never empty) and the layout of its tables.
    ScanTaskSettingsLoader(std::shared_ptr<DataKey> profile, int layout);
    ScanTaskSettingsLoader(const ScanTaskSettingsLoader&) = delete;
    ScanTaskSettingsLoader& operator=(const ScanTaskSettingsLoader&) = delete;
    ~ScanTaskSettingsLoader() override = default;

    // False only when "level" does not read; the scan scope then stays as it was.
    bool Load(T& out) override;
    // The area type of an older scan object's type; 0 for a type without one.
    virtual LONG ConvertObjectType(DWORD older_type) const = 0;
    virtual bool IsSupportedObjectType(DWORD older_type) const = 0;
    // True for the area types named by a path.
    virtual bool IsPathAreaType(LONG area_type) const = 0;
    // The custom values of the "settings" sub-key; false at the first group that does not read,
    // with the values before it kept.
    virtual bool LoadCustomScanSettings();
    // The key of the scan objects; empty when the profile has none.
    virtual std::shared_ptr<DataKey> OpenScanObjectsKey() = 0;
    // The area type of a path object; may rewrite path into the area's name.
    virtual LONG MakeAreaPath(std::wstring& path, bool recursive) const = 0;
    // Adds what the kind of task needs once every scan object has been read.
    virtual void CompleteScanAreas(ScanAreas& areas) = 0;
    // The scan settings of an area named by path.
    virtual ScanSettings MakeAreaScanSettings(const std::wstring& path, bool recursive) const = 0;

protected:
    std::wstring Name(int index) const;
    // The "settings" sub-key; empty when it does not open.
    std::shared_ptr<DataKey> OpenSettingsKey() const;

    const int layout_;
    const std::shared_ptr<DataKey> profile_;
    bool sectors_ = false;  // an older on-demand object asked for the boot sectors
    const std::shared_ptr<ScanSettings> settings_;

private:
    bool LoadLimits(DataKey& settings);
    bool LoadScanCache(DataKey& settings);
    bool LoadObjectKinds(DataKey& settings);
    void LoadActions(DataKey& settings);
    void ReadScanObject(DataKey& objects, const std::wstring& name, ScanAreas& areas);
};

// The real-time protection task's profile (entry 0x0B), with its working mode.
class OasSettingsLoader final : public ScanTaskSettingsLoader<Settings::Version6::OasSettings> {
public:
    OasSettingsLoader(std::shared_ptr<DataKey> profile, int layout)
        : ScanTaskSettingsLoader(std::move(profile), layout) {}

    // Also false when "WorkingMode" does not read.
    bool Load(Settings::Version6::OasSettings& out) override;
    LONG ConvertObjectType(DWORD older_type) const override;
    bool IsSupportedObjectType(DWORD older_type) const override;
    bool IsPathAreaType(LONG area_type) const override;
    std::shared_ptr<DataKey> OpenScanObjectsKey() override;
    LONG MakeAreaPath(std::wstring& path, bool recursive) const override;
    void CompleteScanAreas(ScanAreas& areas) override;
    ScanSettings MakeAreaScanSettings(const std::wstring& path, bool recursive) const override;
};

// An on-demand task's profile (below entry 0x0C), with its low-priority switch.
class OdsSettingsLoader final : public ScanTaskSettingsLoader<Settings::Version6::OdsSettings> {
public:
    OdsSettingsLoader(std::shared_ptr<DataKey> profile, int layout)
        : ScanTaskSettingsLoader(std::move(profile), layout) {}

    // Also false when the "settings" sub-key does not open.
    bool Load(Settings::Version6::OdsSettings& out) override;
    LONG ConvertObjectType(DWORD older_type) const override;
    bool IsSupportedObjectType(DWORD older_type) const override;
    bool IsPathAreaType(LONG area_type) const override;
    std::shared_ptr<DataKey> OpenScanObjectsKey() override;
    LONG MakeAreaPath(std::wstring& path, bool recursive) const override;
    // With the sector flag set: the default area, else the areas 5 and 6 (made when missing),
    // scan the boot sectors.
    void CompleteScanAreas(ScanAreas& areas) override;
    ScanSettings MakeAreaScanSettings(const std::wstring& path, bool recursive) const override;
};

// Megabytes as bytes, 0xFFFFFFFF for 4096 and more.
ULONG MegabytesToBytes(DWORD megabytes);

}  // namespace Orvex::Migration
