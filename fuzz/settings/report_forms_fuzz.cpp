// Feeds the input's bytes to one report-form reader (the first byte picks which): a false result
// leaves nothing half-read in a way that crashes, and every reader stays within the bytes.
#include "settings/task_settings_for_report.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

template <class Form>
void Read(const std::vector<unsigned char>& bytes) {
    Form record;
    static_cast<void>(Orvex::Settings::ReadSettingsForReport(bytes, record));
    // A second read over the first result must work the same way.
    static_cast<void>(Orvex::Settings::ReadSettingsForReport(bytes, record));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    using namespace Orvex::Settings;
    const std::vector<unsigned char> bytes(data + 1, data + size);
    switch (data[0] % 14) {
        case 0:
            Read<OasSettingsForReport>(bytes);
            break;
        case 1:
            Read<SCSettingsForReport>(bytes);
            break;
        case 2:
            Read<WebTrafficMonitorSettingsForReport>(bytes);
            break;
        case 3:
            Read<MailTrafficMonitorSettingsForReport>(bytes);
            break;
        case 4:
            Read<OdsSettingsForReport>(bytes);
            break;
        case 5:
            Read<ScanQuarantineSettingsForReport>(bytes);
            break;
        case 6:
            Read<UpdateBasesSettingsForReport>(bytes);
            break;
        case 7:
            Read<UpdateComponentsSettingsForReport>(bytes);
            break;
        case 8:
            Read<RetranslateUpdatesSettingsForReport>(bytes);
            break;
        case 9:
            Read<NetAppMonitorSettingsForReport>(bytes);
            break;
        case 10:
            Read<NubisServiceSettingsForReport>(bytes);
            break;
        case 11:
            Read<ICAPScannerSettingsForReport>(bytes);
            break;
        case 12:
            Read<ApplicationControlSettingsForReport>(bytes);
            break;
        default:
            Read<RuleGeneratorSettingsForReport>(bytes);
            break;
    }
    return 0;
}
