// The result report of the settings wizards: groups, one line per section, task, template and
// the user permissions, and a notice under a line whose values a central policy overrides. Each
// item knows its text, its description, its state (0 success, 1 remarks, 2 failure) and how to
// insert itself into a tree view.
#pragma once

#include "controls/tree_view.h"
#include "kernel/types.h"

#include <memory>
#include <string>
#include <vector>

namespace Orvex {

class ResultTreeView;

// The error text of a 16-bit service code (HRESULT 0x80040000 + code).
std::wstring ResultCodeText(int code);
// The state texts 801, 800 and 799; empty for any other state.
std::wstring StateText(int state);
// The name of an application settings section; empty for an unknown id.
std::wstring SectionName(int section);

class ResultReportItem {
public:
    explicit ResultReportItem(int code) : code_(code) {}
    virtual ~ResultReportItem() = default;

    virtual std::wstring GetName() const;
    virtual std::wstring GetDescription() const;
    // The new tree item, or after when nothing was inserted.
    virtual HTREEITEM InsertIntoTree(ResultTreeView& tree, HTREEITEM parent, HTREEITEM after);
    virtual int GetState() const;

    int code() const noexcept { return code_; }

protected:
    // One line with the item as its data.
    HTREEITEM InsertLine(ResultTreeView& tree, HTREEITEM parent, HTREEITEM after, bool bold);
    // The state text, and the reason when the code is not 0.
    std::wstring DescriptionWithReason() const;

private:
    int code_;
};

using ResultReportItems = std::vector<std::shared_ptr<ResultReportItem>>;

class ResultReportItemStorageBase : public ResultReportItem {
public:
    ResultReportItemStorageBase(std::wstring name, int code)
        : ResultReportItem(code), name_(std::move(name)) {}

    std::wstring GetName() const override { return name_; }
    std::wstring GetDescription() const override { return StateText(GetState()); }
    // Nothing without children; else a bold line with its children under it.
    HTREEITEM InsertIntoTree(ResultTreeView& tree, HTREEITEM parent, HTREEITEM after) override;
    // The worst of the children (0 without any).
    int GetState() const override;
    // A null item is ignored.
    virtual void AddChild(std::shared_ptr<ResultReportItem> item);

    const ResultReportItems& children() const noexcept { return children_; }

protected:
    HTREEITEM InsertSubtree(ResultTreeView& tree, HTREEITEM parent, HTREEITEM after);
    int WorstOfChildren() const;

private:
    ResultReportItems children_;
    std::wstring name_;
};

// A line that shows its own code until it has a child.
class ResultLineWithNotice : public ResultReportItemStorageBase {
public:
    using ResultReportItemStorageBase::ResultReportItemStorageBase;
    HTREEITEM InsertIntoTree(ResultTreeView& tree, HTREEITEM parent, HTREEITEM after) override;
    int GetState() const override;
};

class AppSettingsReportItem : public ResultLineWithNotice {
public:
    AppSettingsReportItem(int section, int code)
        : ResultLineWithNotice(SectionName(section), code), section_(section) {}
    int section() const noexcept { return section_; }

private:
    int section_;
};

class TaskResultReportItem : public ResultLineWithNotice {
public:
    TaskResultReportItem(std::wstring taskName, int taskType, int code)
        : ResultLineWithNotice(taskName, code),
          taskName_(std::move(taskName)),
          taskType_(taskType) {}
    std::wstring GetDescription() const override { return DescriptionWithReason(); }
    int taskType() const noexcept { return taskType_; }

private:
    std::wstring taskName_;
    int taskType_;
};

class TaskTemplateResultReportItem : public ResultReportItem {
public:
    TaskTemplateResultReportItem(std::wstring templateName, int taskType, int code)
        : ResultReportItem(code), templateName_(std::move(templateName)), taskType_(taskType) {}
    std::wstring GetName() const override { return templateName_; }
    int taskType() const noexcept { return taskType_; }

private:
    std::wstring templateName_;
    int taskType_;
};

class UserPermissionResultReportItem : public ResultReportItem {
public:
    using ResultReportItem::ResultReportItem;
    std::wstring GetName() const override;
};

class PolicyLockedForSectionItem : public ResultReportItem {
public:
    PolicyLockedForSectionItem() : ResultReportItem(-1) {}
    std::wstring GetName() const override;
    std::wstring GetDescription() const override;
    int GetState() const override { return 1; }
};

}  // namespace Orvex
