// What the wizard tests share: a service's template list as its VARIANT, policy records in their
// binary form and the result report as a tree dump.
#pragma once

#include "policy_form_writer.h"
#include "report_items.h"
#include "result_tree_view.h"
#include "snapcore_test_support.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"
#include "com/safearray.h"
#include "controls/tree_view.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace report_test {

using settings_testing::PolicyKey;

// The templates of the names as the service sends them (keys 1, 2...).
inline platform::unique_variant TemplatesVariant(const std::vector<std::wstring>& names) {
    platform::unique_safearray outer(
        SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(names.size())));
    for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
        platform::unique_safearray inner(SafeArrayCreateVector(VT_VARIANT, 0, 4));
        platform::unique_variant parts[4];
        parts[0]->vt = VT_I4;
        parts[0]->lVal = i + 1;
        parts[1]->vt = VT_BSTR;
        parts[1]->bstrVal = SysAllocString(names[static_cast<std::size_t>(i)].c_str());
        parts[2]->vt = VT_BSTR;
        parts[2]->bstrVal = SysAllocString(L"");
        BinaryToVariant(std::vector<unsigned char>{1}, parts[3].put());
        for (LONG j = 0; j < 4; ++j) {
            EXPECT_EQ(SafeArrayPutElement(inner.get(), &j, parts[j].get()), S_OK);
        }
        platform::unique_variant element;
        element->vt = VT_ARRAY | VT_VARIANT;
        element->parray = inner.release();
        EXPECT_EQ(SafeArrayPutElement(outer.get(), &i, element.get()), S_OK);
    }
    platform::unique_variant out;
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = outer.release();
    return out;
}

// The policy form of the record with its first entry mandatory (or as change leaves it).
template <class Policy>
inline platform::unique_variant PolicyVariant(std::vector<PolicyKey<Policy>> (*keys)(), int major,
                                              int minor, std::function<void(Policy&)> change) {
    Policy policy;
    change(policy);
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    settings_testing::PutPolicy(*tree, policy, keys(), static_cast<std::uint16_t>(major),
                                static_cast<std::uint16_t>(minor));
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    platform::unique_variant variant;
    EXPECT_TRUE(BinaryToVariant(bytes, variant.put()));
    return variant;
}

template <class Policy>
inline platform::unique_variant MandatoryFirst(std::vector<PolicyKey<Policy>> (*keys)(), int major,
                                               int minor) {
    return PolicyVariant<Policy>(keys, major, minor,
                                 [&](Policy& p) { keys().front().make_mandatory(p); });
}

// What a tree view shows: one line per item, indented by depth, with the icon of its image,
// bold lines marked, and each line's description.
inline std::string Dump(HWND tree, const Orvex::ResultTreeView& view) {
    std::string out;
    const std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
        for (; item != nullptr;
             item = reinterpret_cast<HTREEITEM>(
                 SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
            wchar_t text[512] = {};
            TVITEMW data{};
            data.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_STATE | TVIF_PARAM;
            data.hItem = item;
            data.pszText = text;
            data.cchTextMax = 512;
            data.stateMask = TVIS_BOLD | TVIS_EXPANDED;
            SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
            int icon = 0;
            for (const auto& [state, id] :
                 {std::pair{0, 115}, std::pair{1, 111}, std::pair{2, 108}}) {
                if (view.ImageOf(state) == data.iImage) icon = id;
            }
            const auto* report = reinterpret_cast<const Orvex::ResultReportItem*>(data.lParam);
            out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + "[" +
                   std::to_string(icon) + "]" + ((data.state & TVIS_BOLD) ? " **" : " ") +
                   snapcore_test::Utf8(text) + " | " +
                   snapcore_test::Utf8(report ? report->GetDescription() : L"?") + "\n";
            walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                          reinterpret_cast<LPARAM>(item))),
                 depth + 1);
        }
    };
    walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
    return out;
}

inline std::string Inserted(const Orvex::ResultReportItems& items) {
    const HWND tree = CreateWindowExW(0, L"SysTreeView32", L"", WS_POPUP, 0, 0, 300, 300, nullptr,
                                      nullptr, nullptr, nullptr);
    Orvex::ResultTreeView view;
    view.Attach(tree);
    for (const auto& item : items) item->InsertIntoTree(view, TVI_ROOT, TVI_LAST);
    std::string dump = Dump(tree, view);
    DestroyWindow(tree);
    return dump;
}

}  // namespace report_test
