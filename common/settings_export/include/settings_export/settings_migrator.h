// The migrators of settings documents: the content of a document of format 8.0 or 6.0 turned
// into current settings holders and template records, chosen by the document's namespace.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/settings_holder.h"

#include "com/guid.h"
#include "xml/msxml.h"

#include <memory>
#include <string>
#include <vector>

namespace Orvex {

// The source of the migrators' own errors.
inline constexpr const char* kSettingsMigrateSource = "common\\settings_export\\migrate";

// Stateless. Errors: ProductError 4 for a template of an unsupported task type, 20 for a failed
// conversion of the previous version's settings (the message names the reason and the item); the
// holder factories' and the record readers' errors pass unchanged.
class ISettingsMigrator {
public:
    virtual ~ISettingsMigrator() = default;

    // The section's current holder read from the section element's container.
    virtual std::shared_ptr<Settings::AppSettingsHolderBase> MigrateAppSettings(
        int section, const basalt::Serialization::IContainer& container) const = 0;
    // The task's current holder read from the task's "Settings".
    virtual std::shared_ptr<Settings::TaskSettingsHolderBase> MigrateTaskSettings(
        int taskType, const basalt::Serialization::IContainer& container) const = 0;
    // The template's current scan settings, as an in-memory tree's binary form, into bytes;
    // bytes is replaced only on success.
    virtual void MigrateTemplate(int taskType, const basalt::Serialization::IContainer& container,
                                 std::vector<unsigned char>& bytes) const = 0;
    // Whether the format offers the section or task for import.
    virtual bool IsSectionSupported(int section) const = 0;
    virtual bool IsTaskSupported(const GUID& id) const = 0;
    // Adjusts the texts of node, its following siblings and their descendants after loading.
    virtual void ExpandPathVariables(IXMLDOMNode& node) const = 0;
};

// Format 8.0: the records are read as they are, folder paths expanded.
class SettingsMigrator final : public ISettingsMigrator {
public:
    std::shared_ptr<Settings::AppSettingsHolderBase> MigrateAppSettings(
        int section, const basalt::Serialization::IContainer& container) const override;
    std::shared_ptr<Settings::TaskSettingsHolderBase> MigrateTaskSettings(
        int taskType, const basalt::Serialization::IContainer& container) const override;
    // On-access, on-demand and NetApp templates.
    void MigrateTemplate(int taskType, const basalt::Serialization::IContainer& container,
                         std::vector<unsigned char>& bytes) const override;
    bool IsSectionSupported(int section) const override;
    bool IsTaskSupported(const GUID& id) const override;
    void ExpandPathVariables(IXMLDOMNode& node) const override;
};

// Format 6.0: the previous version's records, converted; no host blocking section, no integrity
// check task, texts kept as written.
class SettingsMigratorV6 final : public ISettingsMigrator {
public:
    std::shared_ptr<Settings::AppSettingsHolderBase> MigrateAppSettings(
        int section, const basalt::Serialization::IContainer& container) const override;
    std::shared_ptr<Settings::TaskSettingsHolderBase> MigrateTaskSettings(
        int taskType, const basalt::Serialization::IContainer& container) const override;
    // On-access and on-demand templates only.
    void MigrateTemplate(int taskType, const basalt::Serialization::IContainer& container,
                         std::vector<unsigned char>& bytes) const override;
    bool IsSectionSupported(int section) const override;
    bool IsTaskSupported(const GUID& id) const override;
    void ExpandPathVariables(IXMLDOMNode& node) const override;
};

// The migrator of the namespace, compared exactly; ProductError 20 "Unknown XML namespace" for
// any other.
std::shared_ptr<ISettingsMigrator> CreateSettingsMigrator(const std::wstring& ns);

// "Migration is OK" for 0, "Migration error: " and the code's name for 1 to 8 and 10, and
// "Migration error: Unknown error" followed by the code for any other.
std::string MigrationResultText(int code);

}  // namespace Orvex
