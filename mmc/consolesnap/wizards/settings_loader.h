// Reads one application settings section of a settings file straight into a settings record,
// without the service.
#pragma once

#include "import_sheet.h"

#include "settings/app_settings_ser.h"
#include "settings/settings_holder.h"
#include "settings_export/xml_settings_extractor.h"

#include <exception>
#include <string>
#include <vector>

namespace Orvex {

template <class T>
class SettingsLoaderIface {
public:
    // True when record was filled; record is untouched otherwise.
    virtual bool Load(const std::wstring& path, int section, T& record) = 0;

protected:
    ~SettingsLoaderIface() = default;
};

template <class T>
class XmlSettingsLoader : public SettingsLoaderIface<T> {
public:
    virtual ~XmlSettingsLoader() = default;

    // False for a file that does not read, a document the reader rejects, a missing section or
    // a section of another record type.
    bool Load(const std::wstring& path, int section, T& record) override {
        try {
            const auto reader = CreateXmlSettingsChecker();
            std::vector<unsigned char> bytes;
            if (!ReadImportFile(path, bytes)) return false;
            reader->Load(0, bytes);
            const auto holder = reader->GetAppSettings(section);
            const auto* typed = dynamic_cast<const Settings::AppSettingsHolder<T>*>(holder.get());
            if (typed == nullptr) return false;
            record = typed->record();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
};

}  // namespace Orvex
