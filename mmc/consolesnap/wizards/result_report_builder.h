// What the service's answer to a settings export or import means: the wizard's outcome (0
// success, 1 success with remarks, 2 failure) and the tree of report items, with the sections and
// tasks marked whose values a central policy enforces.
#pragma once

#include "report_items.h"

#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "settings_export/import_export_struct.h"

#include "com/guid.h"
#include "com/variant.h"

#include <map>
#include <memory>

namespace Orvex {

// The central policies of the service by policy id, each a VARIANT of the record's binary form.
// On a connection it reads them one at a time in ascending id order, each after the reply to the
// previous one.
class PolicyDataCollector {
public:
    // The ids read from the service.
    static constexpr int kPolicyIds[] = {1, 2, 3, 4, 6, 7, 9, 13, 14, 18};

    PolicyDataCollector() = default;
    explicit PolicyDataCollector(ConnectionHolder connection)
        : connection_(std::move(connection)) {}

    void Set(int id, const VARIANT& value);
    // False, *out untouched, when the id has no value.
    bool Get(int id, VARIANT* out) const;

    // Queues the query of the current id; the reply goes to window.
    void RequestCurrent(HWND window);
    // Keeps the current id's answer when it did not fail, then moves to the next id.
    void StoreCurrent();
    bool IsComplete() const noexcept;

private:
    std::map<int, CachedVariant> values_;
    ConnectionHolder connection_;
    std::size_t position_ = 0;
};

class ResultReportBuilder {
public:
    ResultReportBuilder(ConnectionHolder connection,
                        std::shared_ptr<const PolicyDataCollector> policies);

    // 2 when the results do not read.
    int ComputeOutcome(const VARIANT& results, const Settings::ImportExportOptions& request);
    // The three groups (application settings, tasks, templates); empty when the results do not
    // read. A task the console's task list does not hold adds no line.
    ResultReportItems BuildReportItems(const VARIANT& results,
                                       const Settings::ImportExportOptions& request);
    // One item of code 9.
    static ResultReportItems MakeCode9Items();

    bool IsSectionMarked(int section);
    bool IsTaskMarked(const GUID& taskId);
    bool HasMarkedItem(const Settings::ImportExportResults& results);

private:
    bool FindTask(const GUID& taskId, TaskListEntry& entry);
    bool PolicyBytes(int id, VARIANT* out) const;
    // The policy of the id read into record; false when it is missing or does not read.
    template <class Record>
    bool ReadPolicy(int id, Record& record) const;
    // True when the policy of the id reads and has a mandatory entry.
    template <class Record>
    bool HasMandatoryPolicy(int id, Record record) const {
        return ReadPolicy(id, record) && record.HasMandatoryField();
    }

    ConnectionHolder connection_;
    std::shared_ptr<const PolicyDataCollector> policies_;
};

}  // namespace Orvex
