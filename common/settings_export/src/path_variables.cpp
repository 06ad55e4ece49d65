// The path variables and the document walk that rewrites them.
#include "settings_export/path_variables.h"

#include "basalt/serialization/xml_children.h"

#include "com/com_error.h"
#include "com/owners.h"
#include "kernel/compare_string.h"
#include "kernel/environment.h"
#include "kernel/lcid.h"

namespace Orvex {
namespace {

constexpr const wchar_t* kVariables[] = {L"%SYSTEMROOT%", L"%ZelkTarvoAppData%"};

using basalt::Serialization::Xml::ThrowIfDomFailed;
using platform::com_ptr;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether text begins with folder, ignoring case and width, as a whole path part.
bool BeginsWithFolder(const std::wstring& text, const std::wstring& folder) {
    if (text.size() < folder.size() || folder.empty()) return false;
    const int size = static_cast<int>(folder.size());
    if (CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE | NORM_IGNOREWIDTH, text.c_str(),
                       size, folder.c_str(), size) != CSTR_EQUAL) {
        return false;
    }
    return text.size() == folder.size() || IsSeparator(folder.back()) ||
           IsSeparator(text[folder.size()]);
}

void RewriteText(IXMLDOMNode& node, const PathVariableRewriter& rewriter) {
    platform::unique_variant value;
    ThrowIfDomFailed(node.get_nodeValue(value.get()));
    if (value.get()->vt != VT_BSTR || SysStringLen(value.get()->bstrVal) == 0) return;
    const std::wstring text(value.get()->bstrVal, SysStringLen(value.get()->bstrVal));
    const std::wstring rewritten = rewriter.Rewrite(text);
    if (rewritten == text) return;
    platform::unique_bstr stored(
        SysAllocStringLen(rewritten.data(), static_cast<UINT>(rewritten.size())));
    if (!stored) _com_issue_error(E_OUTOFMEMORY);
    VARIANT update;
    VariantInit(&update);
    update.vt = VT_BSTR;
    update.bstrVal = stored.get();
    ThrowIfDomFailed(node.put_nodeValue(update));
}

}  // namespace

std::wstring ExpandEnvironmentText(const std::wstring& text) {
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) return {};
    std::wstring out(needed, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), out.data(), needed);
    if (written == 0 || written > needed) return {};
    out.resize(written - 1);
    return out;
}

PathVariableRewriter::PathVariableRewriter(PathRewriteDirection direction) : direction_(direction) {
    for (const wchar_t* variable : kVariables) {
        std::wstring expanded = ExpandEnvironmentText(variable);
        if (!expanded.empty()) pairs_.emplace_back(variable, std::move(expanded));
    }
}

std::wstring PathVariableRewriter::Rewrite(const std::wstring& text) const {
    std::wstring out = text;
    for (const auto& [variable, folder] : pairs_) {
        if (direction_ == PathRewriteDirection::kImport) {
            if (out.compare(0, variable.size(), variable) == 0) {
                out.replace(0, variable.size(), folder);
            }
        } else if (BeginsWithFolder(out, folder)) {
            out.replace(0, folder.size(), variable);
        }
    }
    return out;
}

void RewritePathVariables(IXMLDOMNode& start, PathRewriteDirection direction) {
    const PathVariableRewriter rewriter(direction);
    com_ptr<IXMLDOMNode> at(&start);
    // How far below start's level the walk is.
    std::size_t depth = 0;
    while (at) {
        DOMNodeType type = NODE_INVALID;
        ThrowIfDomFailed(at->get_nodeType(&type));
        if (type == NODE_TEXT) RewriteText(*at, rewriter);
        com_ptr<IXMLDOMNode> next;
        if (type == NODE_ELEMENT) ThrowIfDomFailed(at->get_firstChild(next.put()));
        if (next) {
            ++depth;
            at = std::move(next);
            continue;
        }
        // Up until a node with a following sibling, never above start's level.
        while (true) {
            ThrowIfDomFailed(at->get_nextSibling(next.put()));
            if (next || depth == 0) break;
            com_ptr<IXMLDOMNode> parent;
            ThrowIfDomFailed(at->get_parentNode(parent.put()));
            if (!parent) break;
            at = std::move(parent);
            --depth;
        }
        at = std::move(next);
    }
}

}  // namespace Orvex
