#include "group_nodes.h"

#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"

namespace Orvex {

namespace {

// The texts of the groups' names in the resource library.
constexpr UINT kQuarantineName = 114;
constexpr UINT kBackupName = 115;
constexpr UINT kUpdatesName = 116;
constexpr UINT kJournalsName = 814;

// Node types of the groups.
constexpr GUID kNasNodeType = {
    0x3C7A1E52, 0x8B04, 0x4F6D, {0x9E, 0x21, 0x5A, 0x7C, 0x0D, 0x3B, 0x64, 0x12}};
constexpr GUID kUpdatesNodeType = {
    0x3C7A1E52, 0x8B04, 0x4F6D, {0x9E, 0x21, 0x5A, 0x7C, 0x0D, 0x3B, 0x64, 0x14}};
constexpr GUID kLogNodeType = {
    0x3C7A1E52, 0x8B04, 0x4F6D, {0x9E, 0x21, 0x5A, 0x7C, 0x0D, 0x3B, 0x64, 0x15}};
constexpr GUID kQuarantineNodeType = {
    0x8B0DE7D5, 0xA2B2, 0x48E0, {0xB8, 0xB9, 0x7D, 0x3F, 0xE0, 0x3C, 0xB4, 0xE8}};
constexpr GUID kBackupNodeType = {
    0x79CDCC7E, 0x37B0, 0x4766, {0x95, 0x18, 0x0E, 0xE5, 0xB1, 0x11, 0xEB, 0x8A}};

}  // namespace

template <class T>
void CGroupNodeBase<T>::SetNameText(UINT textId) {
    std::wstring text = LoadText(textId);
    this->m_bstrDisplayName = text.empty() ? std::wstring(T::m_SZDISPLAY_NAME) : std::move(text);
}

const GUID* CNASTopNode::m_NODETYPE = &kNasNodeType;
const OLECHAR* CNASTopNode::m_SZNODETYPE = L"3C7A1E52-8B04-4F6D-9E21-5A7C0D3B6412";
const OLECHAR* CNASTopNode::m_SZDISPLAY_NAME = L"Защита сетевых хранилищ";
const CLSID* CNASTopNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;
CNASTopNode::CNASTopNode() = default;

const GUID* CUpdatesNode::m_NODETYPE = &kUpdatesNodeType;
const OLECHAR* CUpdatesNode::m_SZNODETYPE = L"3C7A1E52-8B04-4F6D-9E21-5A7C0D3B6414";
const OLECHAR* CUpdatesNode::m_SZDISPLAY_NAME = L"Обновление";
const CLSID* CUpdatesNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;
CUpdatesNode::CUpdatesNode() { SetNameText(kUpdatesName); }

const GUID* CLogNode::m_NODETYPE = &kLogNodeType;
const OLECHAR* CLogNode::m_SZNODETYPE = L"3C7A1E52-8B04-4F6D-9E21-5A7C0D3B6415";
const OLECHAR* CLogNode::m_SZDISPLAY_NAME = L"Журналы";
const CLSID* CLogNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;
CLogNode::CLogNode() { SetNameText(kJournalsName); }

const GUID* CQuarantineNode::m_NODETYPE = &kQuarantineNodeType;
const OLECHAR* CQuarantineNode::m_SZNODETYPE = L"8B0DE7D5-A2B2-48e0-B8B9-7D3FE03CB4E8";
const OLECHAR* CQuarantineNode::m_SZDISPLAY_NAME = L"Quar";
const CLSID* CQuarantineNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;
CQuarantineNode::CQuarantineNode() { SetStorageType(1); }

void CQuarantineNode::SetStorageType(int type) {
    m_storageType = type;
    m_bstrDisplayName = LoadText(type == 1 ? kQuarantineName : kBackupName);
}

void CQuarantineNode::AttachListControl(const std::wstring& sorting) {
    m_listControl = true;
    m_sorting = sorting;
}

bool CQuarantineNode::GetCurrentSorting(platform::unique_bstr* sorting) {
    if (!m_listControl || sorting == nullptr) return false;
    sorting->reset(SysAllocStringLen(m_sorting.c_str(), static_cast<UINT>(m_sorting.size())));
    return true;
}

HRESULT CQuarantineNode::FillData(CLIPFORMAT cf, LPSTREAM stream) {
    if (stream == nullptr) return E_POINTER;
    const bool quarantine = m_storageType == 1;
    if (cf == m_CCF_NODETYPE) {
        return platform::atl::WriteSnapInBytes(
            stream, quarantine ? &kQuarantineNodeType : &kBackupNodeType, sizeof(GUID));
    }
    if (cf == m_CCF_SZNODETYPE) {
        return platform::atl::WriteSnapInText(stream,
                                              quarantine ? L"8B0DE7D5-A2B2-48e0-B8B9-7D3FE03CB4E8"
                                                         : L"79CDCC7E-37B0-4766-9518-0EE5B111EB8A");
    }
    if (cf == m_CCF_DISPLAY_NAME) {
        return platform::atl::WriteSnapInText(stream, m_bstrDisplayName.c_str());
    }
    if (cf == m_CCF_SNAPIN_CLASSID) {
        return platform::atl::WriteSnapInBytes(stream, m_SNAPIN_CLASSID, sizeof(CLSID));
    }
    return DV_E_CLIPFORMAT;
}

}  // namespace Orvex
