/*
 * Sets a group node's display name from a resource text, or from the node type's built-in name
 * when that text is empty. The template's body is here, not in the header, so each node type that
 * uses it needs an explicit instantiation below.
 */
#include "group_nodes.h"

#include "log_node.h"
#include "report_node.h"

#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"

namespace Orvex {

template <class T>
void CGroupNodeBase<T>::SetNameText(UINT textId) {
    std::wstring text = LoadText(textId);
    this->m_bstrDisplayName = text.empty() ? std::wstring(T::m_SZDISPLAY_NAME) : std::move(text);
}

template void CGroupNodeBase<CReportNode>::SetNameText(UINT);
template void CGroupNodeBase<CLogNode>::SetNameText(UINT);

}  // namespace Orvex
