#include "static_node.h"

#include "consolesnap/class_ids.h"

namespace Orvex {

namespace {

constexpr GUID kRootNodeType = {
    0xD4A54F80, 0x276E, 0x4D54, {0xA2, 0x2D, 0x0A, 0xC5, 0x40, 0x2E, 0x96, 0x9D}};

}  // namespace

const GUID* CStaticNode::m_NODETYPE = &kRootNodeType;
const OLECHAR* CStaticNode::m_SZNODETYPE = L"D4A54F80-276E-4D54-A22D-0AC5402E969D";
const OLECHAR* CStaticNode::m_SZDISPLAY_NAME = L"";
const CLSID* CStaticNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

RootChildren::RootChildren() = default;
RootChildren::~RootChildren() = default;

CStaticNode::CStaticNode(Util::ISetConnection* setter)
    : m_children(std::make_unique<RootChildren>()), m_setter(setter) {}
CStaticNode::~CStaticNode() = default;

void CStaticNode::BindConnection(const ConnectionHolder& connection, bool local,
                                 const std::wstring& computer, bool useCredentials,
                                 const std::wstring& user, HWND hiddenWindow) {
    m_connection = connection;
    m_local = local;
    m_computer = computer;
    m_useCredentials = useCredentials;
    m_user = user;
    m_hiddenWindow = hiddenWindow;
}
void CStaticNode::AttachConsole(IConsole*) {}
void CStaticNode::UpdateRootItem(IConsole*) {}
void CStaticNode::BeginConnect(IConsole*, bool, const std::wstring&, const ProtectedPassword&) {}
void CStaticNode::OnConnected(IConsole*) {}
void CStaticNode::OnConnectFailed(IConsole*, int, HRESULT) {}
void CStaticNode::ShowServiceStopped(IConsole*) {}
void CStaticNode::RefreshTaskGroups(IConsole*, bool, int) {}
void CStaticNode::RefreshDashboard(IConsole*) {}
bool CStaticNode::InsertChildren(IConsoleNameSpace2* nameSpace) { return nameSpace != nullptr; }
bool CStaticNode::DeleteChildren(IConsoleNameSpace2* nameSpace) { return nameSpace != nullptr; }
void CStaticNode::RefreshView(IConsole*, int) {}
void CStaticNode::SelectNode(IConsole*, int, bool) {}
void CStaticNode::ActivateNode(CSnapInObjectRootBase*, int) {}
void CStaticNode::ShowNodeProperties(CSnapInObjectRootBase*, int, LPARAM) {}
void CStaticNode::ConnectToComputer(CSnapInObjectRootBase*) {}
void CStaticNode::StartProduct(CSnapInObjectRootBase*) {}
void CStaticNode::StopProduct(CSnapInObjectRootBase*) {}
void CStaticNode::OpenTaskReport(IConsole*) {}
CQuarantineNode* CStaticNode::GetQuarantineNode() const noexcept { return m_children->quarantine; }
CQuarantineNode* CStaticNode::GetBackupNode() const noexcept { return m_children->backup; }
CTaskPadListener* CStaticNode::GetTaskPadListener() const noexcept { return m_children->listener; }
RootState CStaticNode::GetState() const noexcept { return m_children->state; }
void CStaticNode::UpdateMenuState(UINT, LPWSTR, UINT*) {}
HRESULT CStaticNode::GetResultViewType(LPOLESTR* viewType, long* options) {
    return CBaseNodeItem<CStaticNode>::GetResultViewType(viewType, options);
}
HRESULT CStaticNode::OnExpand(bool, IConsole*, HSCOPEITEM) { return S_OK; }
HRESULT CStaticNode::OnInitOcx(IUnknown*) { return S_OK; }
HRESULT CStaticNode::OnShow(IConsole*, LPARAM) { return S_OK; }
HRESULT CStaticNode::OnAddImages(IImageList* images) { return images == nullptr ? E_FAIL : S_OK; }
int CStaticNode::SelectNode(int) { return 0; }
int CStaticNode::ShowProperties(int) { return 0; }
int CStaticNode::ConnectToComputer() { return 0; }
int CStaticNode::OpenLog(int) { return 0; }
int CStaticNode::Refresh() { return 0; }
int CStaticNode::StartTask(int) { return 0; }
int CStaticNode::StopProduct() { return 0; }
int CStaticNode::StartProduct() { return 0; }
int CStaticNode::ShowHelp(int) { return 0; }
void CStaticNode::ComposeDisplayName(bool) {}
void CStaticNode::SetImages(int) {}

}  // namespace Orvex
