// The element names and namespaces of a settings document.
#pragma once

namespace Orvex::SettingsDocument {

// The namespaces of formats 8.0 and 6.0; the maker's domain in them is the one the service's
// files use.
inline constexpr const wchar_t* kNamespace80 =
    L"urn:veltronalab.com/products/tarvo/8.0/export/settings";
inline constexpr const wchar_t* kNamespace60 =
    L"urn:veltronalab.com/products/tarvo/6.0/export/settings";

inline constexpr const wchar_t* kRoot = L"ZELK-Tarvo-Settings";
inline constexpr const wchar_t* kProductInfo = L"ProductInfo";
inline constexpr const wchar_t* kProductName = L"ProductName";
inline constexpr const wchar_t* kProductVersion = L"ProductVersion";
inline constexpr const wchar_t* kSettings = L"Settings";
inline constexpr const wchar_t* kTask = L"Task";
inline constexpr const wchar_t* kTaskId = L"id";
inline constexpr const wchar_t* kInfo = L"Info";
inline constexpr const wchar_t* kName = L"Name";
inline constexpr const wchar_t* kAlias = L"Alias";
inline constexpr const wchar_t* kDescription = L"Description";
inline constexpr const wchar_t* kCategory = L"Category";
inline constexpr const wchar_t* kSchedule = L"Schedule";
inline constexpr const wchar_t* kRunAs = L"RunAs";
inline constexpr const wchar_t* kSettingsTemplates = L"SettingsTemplates";
inline constexpr const wchar_t* kTemplate = L"Template";
inline constexpr const wchar_t* kTemplateName = L"name";
inline constexpr const wchar_t* kUserPermissions = L"UserPermissions";

// The group element of a task type by its group bits, tested in this order; null for a type
// in none of the four groups.
const wchar_t* TaskGroupName(long taskType) noexcept;

}  // namespace Orvex::SettingsDocument
