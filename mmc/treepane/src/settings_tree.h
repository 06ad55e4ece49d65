// The area model of the scope editor: the computer's groups, drives, folders, files and network
// resources as a tree of nodes, each with its own scope entry (an area or an exclusion) or the
// one it inherits, and the scan settings that apply to it; the task's settings templates.
#pragma once

#include "scope_path.h"

#include "datastruct/task_settings_template.h"
#include "settings/network_storage_settings.h"
#include "settings/oas_settings.h"
#include "settings/ods_settings.h"
#include "settings/scan_settings.h"
#include "settings/scan_settings_policy.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Orvex::TreePane {

// The three forms of a node's scan settings, copied and compared together; the form of the
// task's type is the one that counts.
struct SettingsGroup {
    bool operator==(const SettingsGroup&) const = default;

    Settings::OdsScanSettings onDemand;
    Settings::OasScanSettings onAccess;
    Settings::NetAppScanSettings netApp;
};

// The task kinds whose scope the model exports.
enum class ScopeForm { kOnAccess, kOnDemand, kNetApp };

// The area type a node kind is written as in the form's settings record; 0 for none.
LONG AreaTypeFromKind(long kind, ScopeForm form);
// The node kind an area type of the form is read back as (files, folders and drives as their
// virtual kinds); 0 for an unknown type.
long KindFromAreaType(LONG areaType, ScopeForm form);

// One drive of the protected computer: its kind (3, 4 or 19) and its name ("C:").
struct DriveEntry {
    long kind = 0;
    std::wstring name;
};

class CSettingsTree {
public:
    struct TSettingsNode {
        bool isExplicit = false;  // has its own entry; otherwise inherits from an ancestor
        bool included = false;    // the entry scans the node; clear: it excludes it
        long kind = 0;
        SettingsGroup settings;
        std::weak_ptr<TSettingsNode> parent;  // empty at the root
        std::vector<std::shared_ptr<TSettingsNode>> children;
        ComponentPath path;        // from the drive or network root down to the node
        std::wstring name;         // the last path component
        std::wstring description;  // the loaded area's own, written back with it

        // Appends a child and indexes it by name. Note: children change only through AddChild
        // and ClearChildren, which keep the name index.
        void AddChild(const std::shared_ptr<TSettingsNode>& child);
        void ClearChildren();
        // The first child whose name equals name (case-insensitive) and, when realKind is not 0,
        // whose real kind is realKind; null when there is none.
        std::shared_ptr<TSettingsNode> FindChild(const std::wstring& name, long realKind) const;
        // The same for a name already in upper case.
        std::shared_ptr<TSettingsNode> FindUpperChild(const std::wstring& upper,
                                                      long realKind) const;

    private:
        std::unordered_map<std::wstring, std::size_t> index_;  // first child of each upper name
        std::vector<std::size_t> nextSameName_;  // per child: the next of that name, or npos
    };
    using NodePtr = std::shared_ptr<TSettingsNode>;

    // Builds the computer with its groups and drives; on-demand tasks (bit 0x2000) also get the
    // memory, startup-objects and shared-folders groups.
    void Init(LONG taskType, const std::vector<DriveEntry>& drives);
    NodePtr GetRoot() const { return root_; }
    LONG GetTaskType() const { return taskType_; }

    // The node for (kind, path), made with its missing ancestors when create is set; settings,
    // when given, receives those of the deepest explicit node on the way. Null for an empty path
    // of a path kind, for an unknown kind, or when a node is missing and create is clear.
    NodePtr FindOrCreateNode(long kind, const ComponentPath& path, bool create,
                             SettingsGroup* settings = nullptr);
    // Looks up without creating anything, not even a drive the computer lacks.
    NodePtr FindNode(long kind, const ComponentPath& path);
    NodePtr CreateNode(long kind, const ComponentPath& path);
    // The effective settings of (kind, path) into settings; true when the node exists.
    bool GetEffectiveSettings(long kind, const ComponentPath& path, SettingsGroup& settings);
    // The deepest explicit strict ancestor of the node (kind, path) names; null when none.
    NodePtr FindNearestExplicit(long kind, const ComponentPath& path);
    // The group holding the drive path's first component names, and the drive's kind; with
    // create, a drive the computer lacks is added as a virtual drive. Null when none.
    NodePtr FindDriveNode(const ComponentPath& path, long& driveKind, bool create);

    // Checks or unchecks a node (made when missing); given settings are copied into it. False
    // when no node can be made.
    bool SetNodeCheck(long kind, const ComponentPath& path, std::optional<bool> checked,
                      const SettingsGroup* settings, bool keepChildren);
    // Drops a node's own entry; false when it is missing.
    bool RemoveNode(long kind, const ComponentPath& path, bool applyToChildren,
                    bool discardChildren);
    // Gives the descendants the included flag (forced) or makes them inherit.
    void PushIncluded(const NodePtr& node, bool included, bool force);
    // Excludes the descendants of kind (or its virtual twin).
    void ExcludeDescendantsOfKind(const NodePtr& node, long kind, bool force);
    bool HasExplicitDescendant(const NodePtr& node) const;
    // True when an ancestor other than the root is included.
    bool IsUnderIncludedAncestor(const NodePtr& node) const;
    // Files and folders below node become virtual; drives too when toVirtual.
    void MapKinds(const NodePtr& node, bool toVirtual);
    // "A:" to "Z:" without the drives in use; except (any case) stays in the set.
    std::set<std::wstring> FreeDriveLetters(const std::wstring& except) const;
    // Appends (kind, path text) of the group's explicit children (all for the virtual drives)
    // whose texts the list lacks.
    void CollectGroupChildren(std::vector<std::pair<long, std::wstring>>& list,
                              long groupKind) const;

    // The scope as the task's areas and exclusions; the lists of the record are replaced.
    void ExportOnAccess(Settings::OasSettings& settings) const;
    void ExportNetApp(Settings::NetAppMonitorSettings& settings) const;
    void ExportOnDemand(Settings::OdsSettings& settings) const;

    // Replaces the template of exactly that name, else appends a copy.
    void AddOrReplaceTemplate(const Settings::TaskSettingsTemplate& settingsTemplate);
    // Reads template index's settings as the task type's scan settings into the node (made when
    // missing); bytes that do not read leave the node as it was. False when there is no such
    // template or no node.
    bool ApplyTemplate(std::size_t index, long kind, const ComponentPath& path);
    const std::vector<boost::shared_ptr<Settings::TaskSettingsTemplate>>& GetTemplates() const {
        return templates_;
    }

    void SetScanPolicy(const Settings::ScanSettingsPolicy& policy) { scanPolicy_ = policy; }
    Settings::ScanSettingsPolicy GetScanPolicy() const { return scanPolicy_; }

    bool realTimeScopeLocked = false;
    bool netAppScopeLocked = false;

private:
    NodePtr GroupOf(long kind) const;
    // leafSettings, when given, are the settings of a node made for the last component;
    // *leafMade tells whether it got them.
    NodePtr FindOrCreate(long kind, const ComponentPath& path, bool create, SettingsGroup* settings,
                         const SettingsGroup* leafSettings, bool* leafMade);
    NodePtr MakeChild(const NodePtr& parent, long kind, const std::wstring& name,
                      ComponentPath path, bool included, const SettingsGroup* settings = nullptr);

    LONG taskType_ = 0;
    NodePtr root_;
    Settings::ScanSettingsPolicy scanPolicy_;
    std::vector<boost::shared_ptr<Settings::TaskSettingsTemplate>> templates_;
};

// The node's path components joined by backslashes; a folder's text ends in one.
std::wstring PathText(const CSettingsTree::TSettingsNode& node);
// The node's name and text equal in upper case.
bool NameEquals(const CSettingsTree::TSettingsNode& node, const std::wstring& text);

}  // namespace Orvex::TreePane
