#include "group_nodes.h"

#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"

namespace Orvex {

namespace {

// The texts of the groups' names in the resource library.
constexpr UINT kJournalsName = 814;

// Node types of the groups.
constexpr GUID kLogNodeType = {
    0x3C7A1E52, 0x8B04, 0x4F6D, {0x9E, 0x21, 0x5A, 0x7C, 0x0D, 0x3B, 0x64, 0x15}};

}  // namespace

template <class T>
void CGroupNodeBase<T>::SetNameText(UINT textId) {
    std::wstring text = LoadText(textId);
    this->m_bstrDisplayName = text.empty() ? std::wstring(T::m_SZDISPLAY_NAME) : std::move(text);
}

const GUID* CLogNode::m_NODETYPE = &kLogNodeType;
const OLECHAR* CLogNode::m_SZNODETYPE = L"3C7A1E52-8B04-4F6D-9E21-5A7C0D3B6415";
const OLECHAR* CLogNode::m_SZDISPLAY_NAME = L"Журналы";
const CLSID* CLogNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;
CLogNode::CLogNode() { SetNameText(kJournalsName); }

}  // namespace Orvex
