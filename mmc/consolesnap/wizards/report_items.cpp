// The result report items.
#include "report_items.h"

#include "result_tree_view.h"

#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

namespace Orvex {

// Turns result codes into report lines that know their text, state and place in a tree. A plain
// item takes its state from its own code, while a group takes the worst state of its children, so
// one failed line shows up in the group's description. InsertIntoTree recurses from group to child
// and stores each item's address in its tree line, so the items must outlive the tree's use of
// them. Here only the low 16 bits of the code count: 9 gives 0x80040009 and -1 gives 0x8004FFFF.
std::wstring ResultCodeText(int code) {
    const auto hr = static_cast<HRESULT>(0x80040000u | (static_cast<unsigned>(code) & 0xFFFFu));
    return GetErrorMessage(hr, nullptr, std::wstring());
}

std::wstring StateText(int state) {
    switch (state) {
        case 0:
            return LoadText(801);
        case 1:
            return LoadText(800);
        case 2:
            return LoadText(799);
        default:
            return std::wstring();
    }
}

std::wstring SectionName(int section) {
    switch (section) {
        case 1:
            return LoadText(802);
        case 2:
            return LoadText(807);
        case 3:
            return LoadText(806);
        case 4:
            return LoadText(803);
        case 5:
            return LoadText(808);
        case 6:
            return LoadText(804);
        case 7:
            return LoadText(805);
        case 9:
            return LoadText(92);
        default:
            return std::wstring();
    }
}

// ---- ResultReportItem

std::wstring ResultReportItem::GetName() const { return ResultCodeText(code_); }

std::wstring ResultReportItem::DescriptionWithReason() const {
    // GetState is virtual, so the state may come from the children while the reason comes from the
    // line's own code. A task with code 0 and a policy notice gets the text for state 1 and no
    // reason.
    std::wstring text = StateText(GetState());
    if ((code_ & 0xFFFF) != 0) text += L" " + LoadText(794) + L" " + ResultCodeText(code_);
    return text;
}

std::wstring ResultReportItem::GetDescription() const { return DescriptionWithReason(); }

// Tests the same 16 bits that ResultCodeText uses, so -1 is a failure. State 1 never comes from a
// code, only from an override or a child.
int ResultReportItem::GetState() const { return (code_ & 0xFFFF) != 0 ? 2 : 0; }

HTREEITEM ResultReportItem::InsertLine(ResultTreeView& tree, HTREEITEM parent, HTREEITEM after,
                                       bool bold) {
    return tree.InsertWithData(GetName(), parent, after, GetState(), reinterpret_cast<LPARAM>(this),
                               bold);
}

HTREEITEM ResultReportItem::InsertIntoTree(ResultTreeView& tree, HTREEITEM parent,
                                           HTREEITEM after) {
    return InsertLine(tree, parent, after, false);
}

// ---- storage

void ResultReportItemStorageBase::AddChild(std::shared_ptr<ResultReportItem> item) {
    if (item) children_.push_back(std::move(item));
}

// A failure ends the search at once, while a remark is only remembered because a later child may
// still be worse: states 0, 1, 0 give 1 and 1, 2 gives 2.
int ResultReportItemStorageBase::WorstOfChildren() const {
    int worst = 0;
    for (const auto& child : children_) {
        const int state = child->GetState();
        if (state == 2) return 2;
        if (state == 1) worst = 1;
    }
    return worst;
}

int ResultReportItemStorageBase::GetState() const { return WorstOfChildren(); }

HTREEITEM ResultReportItemStorageBase::InsertSubtree(ResultTreeView& tree, HTREEITEM parent,
                                                     HTREEITEM after) {
    const HTREEITEM line = InsertLine(tree, parent, after, true);
    // Without a parent line the children would have nowhere to go, so they are skipped and the
    // caller keeps its old insertion point.
    if (line == nullptr) return after;
    for (const auto& child : children_) child->InsertIntoTree(tree, line, TVI_LAST);
    return line;
}

HTREEITEM ResultReportItemStorageBase::InsertIntoTree(ResultTreeView& tree, HTREEITEM parent,
                                                      HTREEITEM after) {
    if (children_.empty()) return after;
    return InsertSubtree(tree, parent, after);
}

HTREEITEM ResultLineWithNotice::InsertIntoTree(ResultTreeView& tree, HTREEITEM parent,
                                               HTREEITEM after) {
    if (children().empty()) return InsertLine(tree, parent, after, false);
    return InsertSubtree(tree, parent, after);
}

int ResultLineWithNotice::GetState() const {
    // Without children the line has its own state, from its code, as a plain line does.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    return children().empty() ? ResultReportItem::GetState() : WorstOfChildren();
}

// ---- fixed lines

std::wstring UserPermissionResultReportItem::GetName() const { return LoadText(811); }

std::wstring PolicyLockedForSectionItem::GetName() const { return LoadText(838); }

// The inherited description would append the error text of this item's code, -1, which is no real
// result.
std::wstring PolicyLockedForSectionItem::GetDescription() const { return LoadText(839); }

}  // namespace Orvex
