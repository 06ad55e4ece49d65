// The outcome and result report builder.
#include "result_report_builder.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "datastruct/record_io.h"
#include "settings/policy_ser.h"
#include "settings_export/import_export_struct_ser.h"

#include <algorithm>

namespace Orvex {

namespace {

using Settings::ImportExportResults;

// Judges an export or import from its serialized results and builds the lines of its report.
// PolicyDataCollector first gathers the policy values one id at a time, RequestCurrent and
// StoreCurrent alternating until IsComplete. ResultReportBuilder then reads those values to find
// sections and tasks that a mandatory policy overrides. ComputeOutcome and BuildReportItems use
// the same marking, so an override lowers a full success to outcome 1 and also appears as a notice
// in the report.
constexpr int kPredefinedTasksPolicy = 13;

// The policy record of the id read from its VARIANT; false when it is missing or does not read.
template <class Record>
bool ReadPolicyRecord(const VARIANT& value, Record& record) {
    return detail::RecordFromBytes(
        value, record, [](Record& target, const basalt::Serialization::IContainer& container) {
            Settings::ReadPolicy(target, container);
        });
}

bool Ok(short status) { return status == 0; }

// A null entry counts as a failure. For an empty list any is false but all is true, so the caller
// has to check separately whether the list had entries.
template <class List>
void Summarize(const List& list, bool& any, bool& all) {
    any = std::any_of(list.begin(), list.end(), [](const auto& r) { return r && Ok(r->Result); });
    all = std::all_of(list.begin(), list.end(), [](const auto& r) { return r && Ok(r->Result); });
}

bool ReadResults(const VARIANT& variant, ImportExportResults& results) {
    return Settings::ImportExportResultsSerializer::FromVariant(variant, results);
}

}  // namespace

void PolicyDataCollector::Set(int id, const VARIANT& value) { values_[id].Assign(value); }

// Leaves out untouched when no value was stored for the id.
bool PolicyDataCollector::Get(int id, VARIANT* out) const {
    const auto found = values_.find(id);
    if (found == values_.end()) return false;
    found->second.CopyTo(out);
    return true;
}

// Asks for the value at the current position without moving on; only StoreCurrent advances.
void PolicyDataCollector::RequestCurrent(HWND window) {
    if (IsComplete() || !connection_) return;
    connection_->GetKeyedData(kPolicyIds[position_], window);
}

void PolicyDataCollector::StoreCurrent() {
    if (IsComplete()) return;
    // The position moves before anything can fail, so a missing value is skipped and the
    // collection still reaches its end instead of asking for the same id forever.
    const int id = kPolicyIds[position_++];
    if (!connection_ || connection_->GetImpl() == nullptr) return;
    platform::unique_variant value;
    HRESULT hr = E_FAIL;
    // Two things must hold: the cache has an answer for the id, and that answer is itself a
    // success. Otherwise the id stays absent and Get returns false for it.
    if (connection_->GetImpl()->GetServiceStateCache().GetKeyedData(id, value.put(), &hr) &&
        SUCCEEDED(hr)) {
        Set(id, *value.get());
    }
}

bool PolicyDataCollector::IsComplete() const noexcept { return position_ >= std::size(kPolicyIds); }

ResultReportBuilder::ResultReportBuilder(ConnectionHolder connection,
                                         std::shared_ptr<const PolicyDataCollector> policies)
    : connection_(std::move(connection)), policies_(std::move(policies)) {}

bool ResultReportBuilder::PolicyBytes(int id, VARIANT* out) const {
    if (!policies_) return false;
    try {
        return policies_->Get(id, out);
    } catch (const _com_error&) {
        // A value that cannot be copied is treated like one that was never collected, so the
        // report is still built, only without that policy's notice.
        return false;
    }
}

template <class Record>
bool ResultReportBuilder::ReadPolicy(int id, Record& record) const {
    platform::unique_variant value;
    return PolicyBytes(id, value.put()) && ReadPolicyRecord(*value.get(), record);
}

// Also false without a live connection. IsTaskMarked then reports no override, and
// BuildReportItems leaves the task out.
bool ResultReportBuilder::FindTask(const GUID& taskId, TaskListEntry& entry) {
    if (!connection_ || connection_->GetImpl() == nullptr) return false;
    return connection_->GetTaskListCache().GetTask(taskId, GUID_NULL, entry);
}

// Section and policy ids are different numberings that agree only in part: 1 to 4 and 6 match, but
// section 7 uses policy 14 and section 9 uses policy 18. A section not listed, such as 5, is never
// marked.
bool ResultReportBuilder::IsSectionMarked(int section) {
    const auto marked = [this](int id, auto record) { return HasMandatoryPolicy(id, record); };
    switch (section) {
        case 1:
            return marked(1, Settings::BLPolicy{});
        case 2:
            return marked(2, Settings::QuarantinePolicy{});
        case 3:
            return marked(3, Settings::BackupPolicy{});
        case 4:
            return marked(4, Settings::ReportingPolicy{});
        case 6:
            return marked(6, Settings::TrustedZonePolicy{});
        case 7:
            return marked(14, Settings::NotificationPolicy{});
        case 9:
            return marked(18, Settings::HSMPolicy{});
        default:
            return false;
    }
}

bool ResultReportBuilder::IsTaskMarked(const GUID& taskId) {
    TaskListEntry entry;
    if (!FindTask(taskId, entry)) return false;
    const int type = static_cast<int>(entry.Info.PersistentInfo.Type);
    const auto marked = [this](int id, auto record) { return HasMandatoryPolicy(id, record); };
    // A mandatory policy for the task's own settings is enough, whatever the task's category.
    if ((type == 4097 && marked(7, Settings::OasPolicy{})) ||
        (type == 4098 && marked(9, Settings::SCPolicy{})) ||
        (type == 4102 && marked(20, Settings::NubisServicePolicy{}))) {
        return true;
    }
    // The predefined tasks policy covers only system tasks, so others stop here.
    if (entry.Info.PersistentInfo.Category != TaskCategory::System) return false;
    Settings::PredefinedTasksPolicy policy;
    if (!ReadPolicy(kPredefinedTasksPolicy, policy)) return false;
    switch (type) {
        case 4097:
            return policy.OasTaskStartOptions.IsMandatory();
        case 4098:
            return policy.SCTaskStartOptions.IsMandatory();
        case 8193:
        case 8194:
            // Unlike the start options above, being mandatory is not enough: the task is marked
            // only when the policy also turns scheduling off. Mandatory with the value true gives
            // false.
            return policy.EnableSystemOdsTasksScheduling.IsMandatory() &&
                   !policy.EnableSystemOdsTasksScheduling.value;
        case 16385:
        case 16386:
        case 16387:
            return policy.EnableUpdateTasksScheduling.IsMandatory() &&
                   !policy.EnableUpdateTasksScheduling.value;
        default:
            return false;
    }
}

bool ResultReportBuilder::HasMarkedItem(const ImportExportResults& results) {
    // Without collected policies nothing can be marked, so the task lookups are spared.
    if (!policies_) return false;
    for (const auto& section : results.AppSettings) {
        if (section && IsSectionMarked(static_cast<int>(section->Section))) return true;
    }
    for (const auto& task : results.Tasks) {
        if (task && IsTaskMarked(task->TaskId)) return true;
    }
    return false;
}

int ResultReportBuilder::ComputeOutcome(const VARIANT& variant,
                                        const Settings::ImportExportOptions& request) {
    ImportExportResults results;
    if (!ReadResults(variant, results)) return 2;
    const bool s = !results.AppSettings.empty();
    const bool t = !results.Tasks.empty();
    const bool p = !results.Templates.empty();
    bool anyS = false, allS = false, anyT = false, allT = false, anyP = false, allP = false;
    Summarize(results.AppSettings, anyS, allS);
    Summarize(results.Tasks, anyT, allT);
    Summarize(results.Templates, anyP, allP);
    const bool u = request.UserPermissions;
    const bool okU = results.UserPermissionsResult == 0;
    // No list has entries and the permissions did not succeed, so there is nothing to call a
    // success. This applies even when permissions were not requested.
    if (!s && !t && !p && !okU) return 2;
    const bool marked = HasMarkedItem(results);
    // Full success: each part must be absent or wholly successful, and nothing may be overridden.
    // The presence flags let an empty list pass.
    if ((!s || allS) && (!t || allT) && (!p || allP) && (!u || okU) && !marked) return 0;
    // One success in any part makes the outcome partial. Section results 0 and 5 fail the test
    // above and give 1; 5 and 5 give 2. Results that are all 0 with one overridden section also
    // end here with 1.
    if ((s && anyS) || (t && anyT) || (p && anyP) || (u && okU)) return 1;
    return 2;
}

ResultReportItems ResultReportBuilder::BuildReportItems(
    const VARIANT& variant, const Settings::ImportExportOptions& request) {
    ImportExportResults results;
    if (!ReadResults(variant, results)) return {};
    // The -1 is only a filler: a group takes its name, description and state from elsewhere and
    // never shows its own code.
    auto sections = std::make_shared<ResultReportItemStorageBase>(LoadText(798), -1);
    for (const auto& result : results.AppSettings) {
        if (!result) continue;
        const int id = static_cast<int>(result->Section);
        auto item = std::make_shared<AppSettingsReportItem>(id, result->Result);
        // The notice has state 1, so a section with code 0 changes from success to remarks, and
        // its group with it.
        if (IsSectionMarked(id)) item->AddChild(std::make_shared<PolicyLockedForSectionItem>());
        sections->AddChild(item);
    }
    // The permissions result is a single code that exists whether or not it was asked for, so the
    // request decides if it gets a line.
    if (request.UserPermissions) {
        sections->AddChild(
            std::make_shared<UserPermissionResultReportItem>(results.UserPermissionsResult));
    }
    auto tasks = std::make_shared<ResultReportItemStorageBase>(LoadText(809), -1);
    for (const auto& result : results.Tasks) {
        if (!result) continue;
        TaskListEntry entry;
        // A task no longer in the task list has no name to show and gets no line, though
        // ComputeOutcome still counts its result.
        if (!FindTask(result->TaskId, entry)) continue;
        auto item = std::make_shared<TaskResultReportItem>(
            TaskListEntry::GetName(entry), static_cast<int>(entry.Info.PersistentInfo.Type),
            result->Result);
        if (IsTaskMarked(result->TaskId)) {
            item->AddChild(std::make_shared<PolicyLockedForSectionItem>());
        }
        tasks->AddChild(item);
    }
    auto templates = std::make_shared<ResultReportItemStorageBase>(LoadText(810), -1);
    for (const auto& result : results.Templates) {
        if (!result) continue;
        // Templates are named from the result's own key, so they need no lookup and get no policy
        // notice.
        templates->AddChild(std::make_shared<TaskTemplateResultReportItem>(
            result->Key.Name, static_cast<int>(result->Key.Type), result->Result));
    }
    // Empty groups are returned as well; they insert nothing into the tree.
    return {sections, tasks, templates};
}

// A report of one plain line, for use without any results: code 9 gives state 2 and the error text
// of 0x80040009.
ResultReportItems ResultReportBuilder::MakeCode9Items() {
    return {std::make_shared<ResultReportItem>(9)};
}

}  // namespace Orvex
