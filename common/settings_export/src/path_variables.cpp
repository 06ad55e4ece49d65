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

// The order counts: the rewriter applies the variables one after another, each to the result of
// the one before.
constexpr const wchar_t* kVariables[] = {L"%SYSTEMROOT%", L"%ZelkTarvoAppData%"};

using basalt::Serialization::Xml::ThrowIfDomFailed;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether text begins with folder, ignoring case and width, as a whole path part.
bool BeginsWithFolder(const std::wstring& text, const std::wstring& folder) {
    // An empty folder would match the start of every text, so it is ruled out. The length check
    // lets the comparison below read folder.size() characters from both strings.
    if (text.size() < folder.size() || folder.empty()) return false;
    const int size = static_cast<int>(folder.size());
    if (CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE | NORM_IGNOREWIDTH, text.c_str(),
                       size, folder.c_str(), size) != CSTR_EQUAL) {
        return false;
    }
    // The match must end at a path boundary. With the folder C:\Windows, the text C:\Windows\Temp
    // passes but C:\Windows2 does not. A folder that itself ends in a separator already supplies
    // the boundary.
    return text.size() == folder.size() || IsSeparator(folder.back()) ||
           IsSeparator(text[folder.size()]);
}

}  // namespace

std::wstring ExpandEnvironmentText(const std::wstring& text) {
    // The first call only asks for the size, which includes the closing null.
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) return {};
    std::wstring out(needed, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), out.data(), needed);
    // The environment may have grown between the two calls. The needed size then exceeds the
    // buffer and the result is empty, not cut off.
    if (written == 0 || written > needed) return {};
    // Drops the closing null, which the count includes.
    out.resize(written - 1);
    return out;
}

PathVariableRewriter::PathVariableRewriter(PathRewriteDirection direction) : direction_(direction) {
    for (const wchar_t* variable : kVariables) {
        std::wstring expanded = ExpandEnvironmentText(variable);
        // An undefined variable expands to its own name, so its pair replaces the text with itself
        // and changes nothing.
        if (!expanded.empty()) pairs_.emplace_back(variable, std::move(expanded));
    }
}

std::wstring PathVariableRewriter::Rewrite(const std::wstring& text) const {
    std::wstring out = text;
    for (const auto& [variable, folder] : pairs_) {
        // Import looks for the variable at the very start, with exact case, and puts the folder
        // there: %SYSTEMROOT%\a becomes C:\Windows\a if that is the folder. Export goes the other
        // way and ignores case. Text after the prefix is kept.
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
    // Built once for the whole walk, so every text is rewritten with the same folder values.
    const PathVariableRewriter rewriter(direction);
    // On import only a text that begins with a variable changes, and every variable begins so.
    const char* const prefix = direction == PathRewriteDirection::kImport ? "%" : "";
    ThrowIfDomFailed(platform::RewriteTexts(&start, prefix,
                                            [&](std::wstring_view text, std::wstring& replacement) {
                                                replacement = rewriter.Rewrite(std::wstring(text));
                                                return true;
                                            }));
}

}  // namespace Orvex
