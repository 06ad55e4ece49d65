/*
 * Copies update settings from the keys below a profile key into Version6 settings records. The
 * layout number selects the key names and, in the loader's constructor, one of two implementations
 * that read the source list and the FTP values in their own way. Load opens the shared subkeys,
 * lets the implementation fill those two groups and then reads the proxy and the region itself.
 * The two derived loaders run this common part first and then add one value of their own. When a
 * required read fails the result is false, but fields set before it keep what they received.
 */
#include "settings_export/update_settings_loaders.h"

#include "settings_export/reg_constants.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cstddef>
#include <locale>
#include <vector>

namespace Orvex::Migration {
namespace {

using Settings::Version6::UpdateCommonSettings;
using Source = UpdateCommonSettings::UpdateCustomSource;

constexpr LONG kSourceAdminServer = 1;
constexpr LONG kSourceVendorServers = 2;
constexpr LONG kSourceCustom = 3;

// Clears value first, so that the caller's variable holds no earlier number if the read fails
// without writing.
bool ReadNumber(DataKey& key, const std::wstring& name, DWORD& value) {
    value = 0;
    return key.ReadDword(name, value);
}

std::wstring ToLower(std::wstring text) {
    // A default-constructed locale is a copy of the global one, so the mapping follows what the
    // process has set. It goes character by character and keeps the length.
    const std::locale locale;
    for (wchar_t& c : text) c = std::tolower(c, locale);
    return text;
}

}  // namespace

template <class T>
std::wstring UpdateCommonSettingsLoaderImpl<T>::Name(int index) const {
    return GetRegConstant(index, layout_);
}

template <class T>
bool UpdateCommonSettingsLoaderImpl_MP3<T>::LoadFtpSettings(T& out, DataKey& settings) {
    UpdateCommonSettings& common = out.CommonSettings;
    bool passive = false;
    // Values are stored as they are read: if the timeout is missing, the passive mode is already
    // in out although the result is false.
    if (!settings.ReadBool(this->Name(0x3B), passive)) return false;
    common.UseFtpPassiveMode.value = passive;
    DWORD timeout = 0;
    if (!ReadNumber(settings, this->Name(0x3C), timeout)) return false;
    common.FtpConnectionTimeout.value = timeout;
    return true;
}

template <class T>
bool UpdateCommonSettingsLoaderImpl_MP3<T>::LoadSources(T& out, DataKey& settings) {
    UpdateCommonSettings& common = out.CommonSettings;
    DWORD internal = 0;
    if (!ReadNumber(settings, this->Name(0x37), internal)) return false;
    common.UseVLServersWhenUnavailable.value = internal != 0;
    DWORD steward = 0;
    DWORD vendor_position = 0;
    DWORD steward_position = 0;
    if (!ReadNumber(settings, this->Name(0x48), steward) ||
        !ReadNumber(settings, this->Name(0x35), vendor_position) ||
        !ReadNumber(settings, this->Name(0x36), steward_position)) {
        return false;
    }

    auto& sources = common.CustomSources.value;
    sources.clear();
    std::shared_ptr<DataKey> list;
    // A profile without the list is no error here: the sources stay empty and the choice lies
    // between the two servers. The MP4 variant fails in that case.
    if (this->profile_->OpenSubKey(list, this->Name(0x32))) {
        std::vector<std::wstring> names;
        list->EnumSubKeys(names);
        for (const std::wstring& name : names) {
            std::shared_ptr<DataKey> key;
            bool enabled = false;
            std::wstring path;
            if (!list->OpenSubKey(key, name) || !key->ReadBool(this->Name(0x38), enabled) ||
                !key->ReadString(this->Name(0x39), path)) {
                continue;
            }
            // Disabled sources are kept as well, since the record carries the flag; the choice
            // below passes over them.
            sources.push_back(boost::make_shared<Source>(path, enabled));
        }
    }

    // The older product kept its sources in one order: the administration server and the
    // vendor's servers at their positions, the custom sources in list order at the others.
    common.SourceType.value = kSourceVendorServers;
    std::size_t next_custom = 0;
    // The bound gives size() + 2 positions: the custom sources and the two servers. With the
    // vendor at 0 and the administration server at 1, both off, and two custom sources of which
    // the second is enabled, positions 0 and 1 choose nothing, position 2 takes index 0 and
    // passes, and position 3 takes index 1 and sets kSourceCustom.
    for (std::size_t position = 0; position <= sources.size() + 1; ++position) {
        if (position == steward_position) {
            if (steward != 0) {
                common.SourceType.value = kSourceAdminServer;
                break;
            }
        } else if (position == vendor_position) {
            if (internal != 0) {
                common.SourceType.value = kSourceVendorServers;
                break;
            }
        } else {
            const std::size_t index = next_custom++;
            // The index can run past the list when a stored server position lies beyond the loop
            // or both positions are equal.
            if (index < sources.size() && sources[index] && sources[index]->Enabled) {
                common.SourceType.value = kSourceCustom;
                break;
            }
        }
    }
    return true;
}

template <class T>
bool UpdateCommonSettingsLoaderImpl_MP4<T>::LoadFtpSettings(T&, DataKey&) {
    // Leaves the FTP fields as the caller passed them; true keeps Load from failing over them.
    return true;
}

// Entries carry their own type here, and the first enabled one of a known type decides. For a
// disabled custom entry, an enabled vendor entry and an enabled custom entry, in that order, the
// second sets kSourceVendorServers, found stops the third from changing it, and both custom
// entries land in the list.
template <class T>
bool UpdateCommonSettingsLoaderImpl_MP4<T>::LoadSources(T& out, DataKey&) {
    UpdateCommonSettings& common = out.CommonSettings;
    auto& sources = common.CustomSources.value;
    sources.clear();
    std::shared_ptr<DataKey> list;
    if (!this->profile_->OpenSubKey(list, this->Name(0x32))) return false;
    bool vendor_used = false;
    bool found = false;
    LONG candidate = kSourceVendorServers;
    std::vector<std::wstring> names;
    list->EnumSubKeys(names);
    for (const std::wstring& name : names) {
        std::shared_ptr<DataKey> key;
        // A listed subkey that cannot be opened fails the whole read, while one that lacks a value
        // is passed over below.
        if (!list->OpenSubKey(key, name)) return false;
        bool enabled = false;
        std::wstring path;
        DWORD type = 0;
        if (!key->ReadBool(this->Name(0x38), enabled) || !key->ReadString(this->Name(0x39), path) ||
            !ReadNumber(*key, this->Name(0x3A), type)) {
            continue;
        }
        switch (type) {
            case 0:
                if (enabled && !found) {
                    candidate = kSourceAdminServer;
                    found = true;
                }
                break;
            case 1:
                if (enabled) {
                    // Set even when an earlier entry has already been chosen, because it feeds
                    // UseVLServersWhenUnavailable and not the source type.
                    vendor_used = true;
                    if (!found) {
                        candidate = kSourceVendorServers;
                        found = true;
                    }
                }
                break;
            case 2:
                sources.push_back(boost::make_shared<Source>(path, enabled));
                if (enabled && !found) {
                    candidate = kSourceCustom;
                    found = true;
                }
                break;
            default:
                break;
        }
    }
    common.UseVLServersWhenUnavailable.value = vendor_used;
    common.SourceType.value = candidate;
    return true;
}

template <class T>
UpdateCommonSettingsLoader<T>::UpdateCommonSettingsLoader(std::shared_ptr<DataKey> profile,
                                                          int layout)
    : layout_(layout), profile_(std::move(profile)) {
    // The parameter has been moved from by now, so the implementations get the member profile_.
    // Other layouts leave impl_ empty, which makes Load return false.
    if (layout == 0) {
        impl_ = std::make_shared<UpdateCommonSettingsLoaderImpl_MP3<T>>(*this, layout, profile_);
    } else if (layout == 1 || layout == 2) {
        impl_ = std::make_shared<UpdateCommonSettingsLoaderImpl_MP4<T>>(*this, layout, profile_);
    }
}

template <class T>
std::wstring UpdateCommonSettingsLoader<T>::Name(int index) const {
    return GetRegConstant(index, layout_);
}

template <class T>
bool UpdateCommonSettingsLoader<T>::Load(T& out) {
    if (!impl_) return false;
    std::shared_ptr<DataKey> settings;
    std::shared_ptr<DataKey> proxy;
    if (!profile_->OpenSubKey(settings, Name(0x30)) || !profile_->OpenSubKey(proxy, Name(0x31))) {
        return false;
    }
    // The four results are taken separately, so that a failure in one group does not keep the
    // later ones from being read.
    const bool sources = impl_->LoadSources(out, *settings);
    const bool ftp = impl_->LoadFtpSettings(out, *settings);
    const bool proxy_read = LoadProxy(out, *proxy);
    const bool region = LoadRegion(out, *settings);
    return sources && ftp && proxy_read && region;
}

template <class T>
bool UpdateCommonSettingsLoader<T>::LoadProxy(T& out, DataKey& proxy) {
    UpdateCommonSettings& common = out.CommonSettings;
    bool use_proxy = false;
    if (!proxy.ReadBool(Name(0x3D), use_proxy)) return false;
    // One stored flag drives both of the record's proxy switches.
    common.UseProxyForCustomSources.value = use_proxy;
    common.UseProxyForVLServers.value = use_proxy;
    bool browser = true;
    if (!proxy.ReadBool(Name(0x3E), browser)) return false;
    common.ProxyUsage.value = browser ? 1 : 2;
    bool bypass = false;
    if (!proxy.ReadBool(Name(0x3F), bypass)) return false;
    common.ProxyBypassLocalAddresses.value = bypass;
    std::wstring host;
    if (!proxy.ReadString(Name(0x40), host)) return false;
    common.ProxyServer.value = host;
    DWORD port = 0;
    if (!ReadNumber(proxy, Name(0x41), port)) return false;
    common.ProxyPort.value = port;
    bool credentials = false;
    if (!proxy.ReadBool(Name(0x42), credentials)) return false;
    // Without stored credentials the user name is neither read nor changed.
    if (!credentials) {
        common.ProxyAuthType.value = 1;
        return true;
    }
    // The older installation's proxy password is not migrated.
    common.ProxyAuthType.value = 3;
    return proxy.ReadString(Name(0x43), common.ProxyAuthUser.value);
}

template <class T>
bool UpdateCommonSettingsLoader<T>::LoadRegion(T& out, DataKey& settings) {
    bool use_region = false;
    if (!settings.ReadBool(Name(0x44), use_region)) return false;
    if (!use_region) {
        out.CommonSettings.PreferredCountry.value = L"default";
        return true;
    }
    std::wstring region;
    if (!settings.ReadString(Name(0x45), region)) return false;
    // Lower-cased for the record, so that L"DE" becomes L"de".
    out.CommonSettings.PreferredCountry.value = ToLower(std::move(region));
    return true;
}

// The template bodies live in this source file, so other translation units can link only against
// the instantiations named here. A further settings type needs its own lines.
template class UpdateCommonSettingsLoaderImpl<Settings::Version6::UpdateBasesSettings>;
template class UpdateCommonSettingsLoaderImpl<Settings::Version6::UpdateComponentsSettings>;
template class UpdateCommonSettingsLoaderImpl<Settings::Version6::RetranslateUpdatesSettings>;
template class UpdateCommonSettingsLoaderImpl_MP3<Settings::Version6::UpdateBasesSettings>;
template class UpdateCommonSettingsLoaderImpl_MP3<Settings::Version6::UpdateComponentsSettings>;
template class UpdateCommonSettingsLoaderImpl_MP3<Settings::Version6::RetranslateUpdatesSettings>;
template class UpdateCommonSettingsLoaderImpl_MP4<Settings::Version6::UpdateBasesSettings>;
template class UpdateCommonSettingsLoaderImpl_MP4<Settings::Version6::UpdateComponentsSettings>;
template class UpdateCommonSettingsLoaderImpl_MP4<Settings::Version6::RetranslateUpdatesSettings>;
template class UpdateCommonSettingsLoader<Settings::Version6::UpdateBasesSettings>;
template class UpdateCommonSettingsLoader<Settings::Version6::UpdateComponentsSettings>;
template class UpdateCommonSettingsLoader<Settings::Version6::RetranslateUpdatesSettings>;

bool UpdateModulesSettingsLoader::Load(Settings::Version6::UpdateComponentsSettings& out) {
    if (!UpdateCommonSettingsLoader::Load(out)) return false;
    std::shared_ptr<DataKey> module;
    DWORD executables = 0;
    if (!profile_->OpenSubKey(module, Name(0x33)) ||
        !ReadNumber(*module, Name(0x34), executables)) {
        return false;
    }
    // A stored 1 becomes 2; 0 and any other number become 1.
    out.Action.value = executables == 1 ? 2 : 1;
    return true;
}

bool RetranslateUpdatesSettingsLoader::Load(Settings::Version6::RetranslateUpdatesSettings& out) {
    if (!UpdateCommonSettingsLoader::Load(out)) return false;
    std::shared_ptr<DataKey> settings;
    // Opened again because the common Load keeps its own handle to this key local.
    if (!profile_->OpenSubKey(settings, Name(0x30))) return false;
    return settings->ReadString(Name(0x46), out.RetranslationFolder.value);
}

}  // namespace Orvex::Migration
