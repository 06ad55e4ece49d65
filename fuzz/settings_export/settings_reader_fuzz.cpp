// Loads arbitrary bytes as a settings file in both modes, then lists everything the file holds and
// reads every listed item. Only the product's, the element wrapper's and the library's errors may
// come out; anything else escapes the target and is a finding.
#include "basalt/util/error.h"
#include "settings_export/xml_settings_extractor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kTemplateTypes[] = {0x1001, 0x2001, 0x201, 0x1002};

template <class Body>
void Tolerated(Body body) {
    try {
        body();
    } catch (const basalt::Error&) {
        // ProductError, MSXmlElementWrapperError and the library's own errors all derive from it.
    }
}

void ReadEverything(const Orvex::IXmlSettingsExtractor& reader) {
    std::wstring name;
    std::string version;
    Tolerated([&] { reader.GetProductInfo(name, version); });
    std::vector<int> sections;
    reader.GetAppSectionList(sections);
    for (const int section : sections) Tolerated([&] { reader.GetAppSettings(section); });
    std::vector<GUID> tasks;
    Tolerated([&] { reader.GetTaskList(tasks); });
    for (const GUID& id : tasks) {
        Tolerated([&] {
            Orvex::TaskPersistentInfo info;
            Orvex::Settings::TaskSchedule schedule;
            Orvex::Settings::TaskRunAsInfo runAs;
            reader.GetTask(id, info, schedule, runAs);
        });
    }
    for (const int type : kTemplateTypes) {
        std::vector<std::wstring> names;
        reader.GetTemplateList(type, names);
        for (const auto& template_name : names) {
            Tolerated([&] {
                Orvex::Settings::TaskSettingsTemplate read;
                reader.GetTemplate(type, template_name, read);
            });
        }
    }
    if (reader.HasUserPermissions()) {
        Tolerated([&] {
            std::vector<unsigned char> bytes;
            reader.GetUserPermissions(bytes);
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SYSTEMROOT", "C:\\WINDOWS", 1);
    setenv("ZelkTarvoAppData", "C:\\ProgramData\\Tarvo", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    const auto reader = Orvex::CreateXmlSettingsExtractor();
    for (const int mode : {0, 1}) {
        bool loaded = false;
        Tolerated([&] {
            reader->Load(mode, bytes);
            loaded = true;
        });
        if (loaded) ReadEverything(*reader);
    }
    return 0;
}
