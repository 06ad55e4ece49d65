// Folder paths in settings documents: the local folders of "%SYSTEMROOT%" and
// "%ZelkTarvoAppData%" are written as the variables and read back as this computer's folders.
#pragma once

#include "xml/msxml.h"

#include <string>
#include <utility>
#include <vector>

namespace Orvex {

enum class PathRewriteDirection {
    kImport,  // a text beginning with a variable (exactly) begins with its folder instead
    kExport,  // a text beginning with a folder (ignoring case and width) begins with its variable
};

// The variables with their expansions here, for one direction.
class PathVariableRewriter {
public:
    // Expands each variable; a variable whose expansion fails is left out, an undefined one
    // stays as the pair (variable, variable).
    explicit PathVariableRewriter(PathRewriteDirection direction);

    // text with each pair applied in turn to the result of the ones before. On export a folder
    // is replaced only as a whole path part: at the end of the text, before '\' or '/', or when
    // it ends with a separator itself.
    std::wstring Rewrite(const std::wstring& text) const;

    const std::vector<std::pair<std::wstring, std::wstring>>& pairs() const { return pairs_; }

private:
    PathRewriteDirection direction_;
    std::vector<std::pair<std::wstring, std::wstring>> pairs_;
};

// Rewrites the non-empty text nodes of start, its following siblings and all their descendants;
// attributes, comments, CDATA and processing instructions stay as they are. Walks without
// recursion. A DOM failure raises its _com_error; texts rewritten before it stay rewritten.
void RewritePathVariables(IXMLDOMNode& start, PathRewriteDirection direction);

// text with its environment references expanded; empty when the expansion fails.
std::wstring ExpandEnvironmentText(const std::wstring& text);

}  // namespace Orvex
