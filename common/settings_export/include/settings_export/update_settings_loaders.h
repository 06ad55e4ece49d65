// The loaders of an older installation's update settings: sources, proxy, FTP options and region
// of the updater profile, and the values of the database update, module update and update copy.
#pragma once

#include "settings/task_settings_v6.h"
#include "settings_export/data_loader.h"
#include "settings_export/registry_key.h"

#include <memory>
#include <string>

namespace Orvex::Migration {

template <class T>
class UpdateCommonSettingsLoader;

// The part of the common settings that the older layouts store differently.
template <class T>
class UpdateCommonSettingsLoaderImpl {
public:
    UpdateCommonSettingsLoaderImpl(const UpdateCommonSettingsLoader<T>& owner, int layout,
                                   std::shared_ptr<DataKey> profile)
        : owner_(owner), layout_(layout), profile_(std::move(profile)) {}
    UpdateCommonSettingsLoaderImpl(const UpdateCommonSettingsLoaderImpl&) = delete;
    UpdateCommonSettingsLoaderImpl& operator=(const UpdateCommonSettingsLoaderImpl&) = delete;
    virtual ~UpdateCommonSettingsLoaderImpl() = default;

    // False at the first value that does not read.
    virtual bool LoadFtpSettings(T& out, DataKey& settings) = 0;
    // False when a value the layout needs does not read.
    virtual bool LoadSources(T& out, DataKey& settings) = 0;

protected:
    std::wstring Name(int index) const;

    const UpdateCommonSettingsLoader<T>& owner_;
    const int layout_;
    const std::shared_ptr<DataKey> profile_;
};

// Layout 0: sources by position, FTP options in the settings key.
template <class T>
class UpdateCommonSettingsLoaderImpl_MP3 final : public UpdateCommonSettingsLoaderImpl<T> {
public:
    using UpdateCommonSettingsLoaderImpl<T>::UpdateCommonSettingsLoaderImpl;

    bool LoadFtpSettings(T& out, DataKey& settings) override;
    bool LoadSources(T& out, DataKey& settings) override;
};

// Layouts 1 and 2: one typed list of sources, no FTP options.
template <class T>
class UpdateCommonSettingsLoaderImpl_MP4 final : public UpdateCommonSettingsLoaderImpl<T> {
public:
    using UpdateCommonSettingsLoaderImpl<T>::UpdateCommonSettingsLoaderImpl;

    bool LoadFtpSettings(T& out, DataKey& settings) override;
    // False, with the custom sources read before kept and SourceType untouched, when a source
    // sub-key does not open.
    bool LoadSources(T& out, DataKey& settings) override;
};

// The common part of the three update loaders over the updater profile (entry 0x2F).
template <class T>
class UpdateCommonSettingsLoader : public DataLoader<T> {
public:
    // The updater profile key (never empty); a layout other than 0, 1 and 2 has no implementation.
    UpdateCommonSettingsLoader(std::shared_ptr<DataKey> profile, int layout);
    UpdateCommonSettingsLoader(const UpdateCommonSettingsLoader&) = delete;
    UpdateCommonSettingsLoader& operator=(const UpdateCommonSettingsLoader&) = delete;
    ~UpdateCommonSettingsLoader() override = default;

    // Runs sources, FTP, proxy and region each whatever the others gave; true only when all four
    // read. False without reading anything when there is no implementation or the settings or
    // proxy key does not open.
    bool Load(T& out) override;

protected:
    std::wstring Name(int index) const;

    const int layout_;
    const std::shared_ptr<DataKey> profile_;
    std::shared_ptr<UpdateCommonSettingsLoaderImpl<T>> impl_;

private:
    bool LoadProxy(T& out, DataKey& proxy);
    bool LoadRegion(T& out, DataKey& settings);
};

class UpdateBasesSettingsLoader final
    : public UpdateCommonSettingsLoader<Settings::Version6::UpdateBasesSettings> {
public:
    using UpdateCommonSettingsLoader::UpdateCommonSettingsLoader;
};

class UpdateModulesSettingsLoader final
    : public UpdateCommonSettingsLoader<Settings::Version6::UpdateComponentsSettings> {
public:
    using UpdateCommonSettingsLoader::UpdateCommonSettingsLoader;

    // Also "UpdateExecutables" of the module update key: Action 2 for 1, else 1.
    bool Load(Settings::Version6::UpdateComponentsSettings& out) override;
};

class RetranslateUpdatesSettingsLoader final
    : public UpdateCommonSettingsLoader<Settings::Version6::RetranslateUpdatesSettings> {
public:
    using UpdateCommonSettingsLoader::UpdateCommonSettingsLoader;

    // Also "RetrPath" of the settings key as the folder of the copy.
    bool Load(Settings::Version6::RetranslateUpdatesSettings& out) override;
};

}  // namespace Orvex::Migration
