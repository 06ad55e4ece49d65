// Arbitrary file bytes through the import wizards' file check (the whole application, the
// on-access and the update sheets): the only messages are 562 (unreadable) and 91 (nothing to
// import), at most one a check, and nothing is queued for the service.
#include "import_sheets.h"
#include "scratch_files.h"

#include "consolesnap/module.h"
#include "ui_host/questions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = fuzz_files::ScratchFolder("import_file_check");
    return folder;
}

template <class Sheet>
void CheckFile(const std::wstring& path, const std::vector<std::wstring>& allowed) {
    std::vector<std::wstring> asked;
    const auto previous = platform::ui_host::SetQuestionHandler(
        [&](const platform::ui_host::Question& q) -> std::optional<platform::ui_host::Answer> {
            asked.push_back(q.text);
            return platform::ui_host::Answer{IDOK, L""};
        });
    {
        Sheet sheet{Orvex::ConnectionHolder()};
        const bool accepted = sheet.CheckImportFile(path);
        fuzz_files::Check(accepted ? asked.empty() : asked.size() == 1);
        for (const auto& text : asked) {
            fuzz_files::Check(text == allowed[0] || text == allowed[1]);
        }
        fuzz_files::Check(sheet.outcome() == 2 && !sheet.cancelled());
    }
    platform::ui_host::SetQuestionHandler(previous);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = Folder() / "settings.xml";
    fuzz_files::WriteAll(file, std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<std::wstring> allowed = {LoadText(562), LoadText(91)};
    CheckFile<Orvex::ImportSettingsPropSheet>(file.wstring(), allowed);
    CheckFile<Orvex::OasImportPropertySheet>(file.wstring(), allowed);
    CheckFile<Orvex::UpdateImportPropertySheet>(file.wstring(), allowed);
    return 0;
}
