// Both migrators and the choice between them.
#include "settings_export/settings_migrator.h"

#include "basalt/serialization/stldt_container.h"
#include "product_error/product_error.h"
#include "settings/scan_settings_ser.h"
#include "settings/settings_holder_factory.h"
#include "settings/task_settings_v6_ser.h"
#include "settings_export/path_variables.h"
#include "settings_export/settings_document.h"
#include "settings_export/settings_v6_conversion.h"
#include "settings_export/testing/conversion_seam.h"

#include "com/guid.h"

#include <mutex>
#include <string>
#include <utility>

namespace Orvex {
namespace testing {
namespace {

// Turns stored settings of two format versions into current ones. CreateSettingsMigrator chooses
// by XML namespace: one migrator reads a container straight into a current holder, the other reads
// a previous-version holder, converts it and throws a ProductError for any code but kMigrationOk.
// Templates take the same two routes but end as the binary form of a tree. The holder conversions
// can be replaced through stored functions. This mutex guards both of them: they are copied under
// the lock and called after it is released.
std::mutex seam_lock;
// Returns a reference to shared state, so hold seam_lock while using it. The function-local static
// is built on first use, which avoids depending on initialisation order.
AppConversion& AppSeam() {
    static AppConversion conversion;
    return conversion;
}
TaskConversion& TaskSeam() {
    static TaskConversion conversion;
    return conversion;
}

}  // namespace

// Hands back the previous function so the caller can put it back later. Setting an empty one
// restores the real conversion.
AppConversion SetAppConversion(AppConversion conversion) {
    const std::scoped_lock lock(seam_lock);
    return std::exchange(AppSeam(), std::move(conversion));
}

TaskConversion SetTaskConversion(TaskConversion conversion) {
    const std::scoped_lock lock(seam_lock);
    return std::exchange(TaskSeam(), std::move(conversion));
}

}  // namespace testing

namespace {

int ConvertApp(const std::shared_ptr<Settings::Version6::AppSettingsHolderBase>& source,
               std::shared_ptr<Settings::AppSettingsHolderBase>& target) {
    // A copy is taken so the call happens outside the lock. The mutex is not recursive, so a
    // replacement that called SetAppConversion while the lock was held would deadlock.
    testing::AppConversion seam;
    {
        const std::scoped_lock lock(testing::seam_lock);
        seam = testing::AppSeam();
    }
    return seam ? seam(source, target) : ConvertAppSettingsV6(source, target);
}

// Same pattern as ConvertApp for tasks; replacing one conversion does not affect the other.
int ConvertTask(const std::shared_ptr<Settings::Version6::TaskSettingsHolderBase>& source,
                std::shared_ptr<Settings::TaskSettingsHolderBase>& target) {
    testing::TaskConversion seam;
    {
        const std::scoped_lock lock(testing::seam_lock);
        seam = testing::TaskSeam();
    }
    return seam ? seam(source, target) : ConvertTaskSettingsV6(source, target);
}

constexpr int kOnAccess = 0x1001;
constexpr int kOnDemand = 0x2001;
// Accepted as a template type by the current migrator only; the previous-version one has no case
// for it.
constexpr int kNetAppMonitor = 0x201;

constexpr int kUnsupportedTemplateError = 4;
constexpr int kMigrationError = 20;
constexpr const char* kUnsupportedTemplate = "Only OAS and ODS settings templates are supported";

// The previous version's predefined application integrity check.
constexpr GUID kIntegrityCheckTask = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x0A}};

// The line is passed in so the error points at the switch that refused the type, not at this
// helper.
[[noreturn]] void ThrowUnsupportedTemplate(int line) {
    throw ProductError(kUnsupportedTemplateError, kUnsupportedTemplate, kSettingsMigrateSource,
                       line);
}

// The record's plain form in a new in-memory tree, as the tree's binary form.
template <class Record>
std::vector<unsigned char> TreeBytes(const Record& record) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Settings::RecordCodec<Record>::Write(record, *tree, Settings::SettingsForm::kPlain);
    std::vector<char> binary;
    // A failed store becomes an exception, so callers never receive partial bytes.
    if (!tree->GetBinary(binary, false)) {
        throw ProductError(-1, "The template cannot be stored", kSettingsMigrateSource, __LINE__);
    }
    // Converts byte by byte; where char is signed, a stored -1 becomes 255.
    return std::vector<unsigned char>(binary.begin(), binary.end());
}

template <class Record>
std::vector<unsigned char> CurrentTemplate(const basalt::Serialization::IContainer& container) {
    // Reading and writing again yields the record's own layout, so container entries the codec
    // does not read are not carried into the template.
    Record record{};
    Settings::RecordCodec<Record>::Read(record, container, Settings::SettingsForm::kPlain);
    return TreeBytes(record);
}

template <class V6Record, class Record, class Convert>
std::vector<unsigned char> ConvertedTemplate(const basalt::Serialization::IContainer& container,
                                             Convert convert, const char* what) {
    V6Record source{};
    Settings::RecordCodec<V6Record>::Read(source, container, Settings::SettingsForm::kPlain);
    Record record{};
    // The conversion comes in as a parameter because the two scan records use differently named
    // functions.
    const int code = convert(source, record);
    if (code != kMigrationOk) {
        // The suffix follows the result text directly, so it must begin with a space. Code 3 for
        // an on-access template reads "Migration error: SettingsTypeMismatch while processing OAS
        // task template".
        throw ProductError(kMigrationError, MigrationResultText(code) + what,
                           kSettingsMigrateSource, __LINE__);
    }
    return TreeBytes(record);
}

}  // namespace

std::shared_ptr<Settings::AppSettingsHolderBase> SettingsMigrator::MigrateAppSettings(
    int section, const basalt::Serialization::IContainer& container) const {
    auto holder = Settings::CreateAppSettingsHolder(static_cast<std::uint32_t>(section));
    holder->ReadPlainSettings(container);
    return holder;
}

std::shared_ptr<Settings::TaskSettingsHolderBase> SettingsMigrator::MigrateTaskSettings(
    int taskType, const basalt::Serialization::IContainer& container) const {
    auto holder = Settings::CreateTaskSettingsHolder(static_cast<std::uint32_t>(taskType));
    holder->ReadPlainSettings(container);
    return holder;
}

// The output is assigned only after the template is fully built, so an exception leaves the
// caller's bytes unchanged.
void SettingsMigrator::MigrateTemplate(int taskType,
                                       const basalt::Serialization::IContainer& container,
                                       std::vector<unsigned char>& bytes) const {
    switch (taskType) {
        case kOnAccess:
            bytes = CurrentTemplate<Settings::OasScanSettings>(container);
            return;
        case kOnDemand:
            bytes = CurrentTemplate<Settings::OdsScanSettings>(container);
            return;
        case kNetAppMonitor:
            bytes = CurrentTemplate<Settings::NetAppScanSettings>(container);
            return;
        default:
            ThrowUnsupportedTemplate(__LINE__);
    }
}

bool SettingsMigrator::IsSectionSupported(int) const { return true; }

bool SettingsMigrator::IsTaskSupported(const GUID&) const { return true; }

// Changes the given node in place, in the import direction.
void SettingsMigrator::ExpandPathVariables(IXMLDOMNode& node) const {
    RewritePathVariables(node, PathRewriteDirection::kImport);
}

std::shared_ptr<Settings::AppSettingsHolderBase> SettingsMigratorV6::MigrateAppSettings(
    int section, const basalt::Serialization::IContainer& container) const {
    const std::shared_ptr<Settings::Version6::AppSettingsHolderBase> source =
        Settings::CreateAppSettingsHolderV6(static_cast<std::uint32_t>(section));
    source->ReadPlainSettings(container);
    // Starts empty, so the built-in conversion creates a new holder instead of filling an existing
    // one.
    std::shared_ptr<Settings::AppSettingsHolderBase> target;
    const int code = ConvertApp(source, target);
    if (code != kMigrationOk) {
        throw ProductError(
            kMigrationError,
            MigrationResultText(code) +
                " while processing app settings, section = " + std::to_string(section),
            kSettingsMigrateSource, __LINE__);
    }
    return target;
}

std::shared_ptr<Settings::TaskSettingsHolderBase> SettingsMigratorV6::MigrateTaskSettings(
    int taskType, const basalt::Serialization::IContainer& container) const {
    const std::shared_ptr<Settings::Version6::TaskSettingsHolderBase> source =
        Settings::CreateTaskSettingsHolderV6(static_cast<std::uint32_t>(taskType));
    source->ReadPlainSettings(container);
    std::shared_ptr<Settings::TaskSettingsHolderBase> target;
    const int code = ConvertTask(source, target);
    // Unlike the conversion functions, the migrator reports failure by throwing, with the task
    // type in decimal: 0x1001 appears as 4097.
    if (code != kMigrationOk) {
        throw ProductError(kMigrationError,
                           MigrationResultText(code) + " while processing task settings, type = " +
                               std::to_string(taskType),
                           kSettingsMigrateSource, __LINE__);
    }
    return target;
}

void SettingsMigratorV6::MigrateTemplate(int taskType,
                                         const basalt::Serialization::IContainer& container,
                                         std::vector<unsigned char>& bytes) const {
    switch (taskType) {
        case kOnAccess:
            bytes =
                ConvertedTemplate<Settings::Version6::OasScanSettings, Settings::OasScanSettings>(
                    container,
                    [](const auto& source, auto& target) {
                        return ConvertScanSettingsV6(source, target);
                    },
                    " while processing OAS task template");
            return;
        case kOnDemand:
            bytes =
                ConvertedTemplate<Settings::Version6::OdsScanSettings, Settings::OdsScanSettings>(
                    container,
                    [](const auto& source, auto& target) {
                        // The on-demand record needs the lockable variant of the scan conversion,
                        // where the on-access case uses the plain one.
                        return ConvertLockableScanSettingsV6(source, target);
                    },
                    " while processing ODS task template");
            return;
        default:
            ThrowUnsupportedTemplate(__LINE__);
    }
}

// Only answers the question; MigrateAppSettings does not consult it. Callers must ask first, as
// section 5 would otherwise still be converted.
bool SettingsMigratorV6::IsSectionSupported(int section) const { return section != 5; }

// Compares the task's id, not its type, so another task of type 0x2003 is still accepted.
bool SettingsMigratorV6::IsTaskSupported(const GUID& id) const {
    return !IsEqualGUID(id, kIntegrityCheckTask);
}

// Deliberately empty: path variables in the node stay as written for this format.
void SettingsMigratorV6::ExpandPathVariables(IXMLDOMNode&) const {}

// The namespace must match exactly, including case. An unknown one throws, so the result is never
// null.
std::shared_ptr<ISettingsMigrator> CreateSettingsMigrator(const std::wstring& ns) {
    if (ns == SettingsDocument::kNamespace80) return std::make_shared<SettingsMigrator>();
    if (ns == SettingsDocument::kNamespace60) return std::make_shared<SettingsMigratorV6>();
    throw ProductError(kMigrationError, "Unknown XML namespace", kSettingsMigrateSource, __LINE__);
}

std::string MigrationResultText(int code) {
    switch (code) {
        case 0:
            return "Migration is OK";
        case 1:
            return "Migration error: MigrationFailed";
        case 2:
            return "Migration error: SettingsNotFound";
        case 3:
            return "Migration error: SettingsTypeMismatch";
        case 4:
            return "Migration error: DEBUG_MethodIsNotChecked";
        case 5:
            return "Migration error: MethodIsNotImplemented";
        case 6:
            return "Migration error: MethodUsageDeprecated";
        case 7:
            return "Migration error: MethodUsageDestricted";
        case 8:
            return "Migration error: NotOrvex6Policy";
        case 10:
            return "Migration error: InputPointersAreZero";
        default:
            // Covers codes without a text of their own, including 9, and appends the number
            // directly: 9 gives "Migration error: Unknown error9".
            return "Migration error: Unknown error" + std::to_string(code);
    }
}

}  // namespace Orvex
