// Path variables: export by folder ignoring case and width, import by exact variable text, the
// document walk, and what it leaves alone.
#include "settings_export/path_variables.h"

#include "document_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Orvex::PathRewriteDirection;
using Orvex::PathVariableRewriter;
using settings_export_test::LoadDocument;
using settings_export_test::ScopedVariable;
using settings_export_test::XmlOf;

class PathVariablesTest : public ::testing::Test {
protected:
    ScopedVariable system_root_{"SYSTEMROOT", "C:\\WINDOWS"};
    ScopedVariable app_data_{"ZelkTarvoAppData", std::nullopt};
};

}  // namespace

// Catches export that compares case or width exactly, rewrites a folder that only begins a
// longer name, or an import that ignores case.
TEST_F(PathVariablesTest, RewritesOneText) {
    const PathVariableRewriter exporter(PathRewriteDirection::kExport);
    const PathVariableRewriter importer(PathRewriteDirection::kImport);
    const struct {
        const PathVariableRewriter* rewriter;
        const wchar_t* text;
        const wchar_t* rewritten;
    } cases[] = {
        {&exporter, L"C:\\Windows\\system32\\drivers", L"%SYSTEMROOT%\\system32\\drivers"},
        {&exporter, L"c:\\windows/temp", L"%SYSTEMROOT%/temp"},
        {&exporter, L"C:\\WINDOWS", L"%SYSTEMROOT%"},
        {&exporter, L"\uFF23:\\\uFF37indows\\x", L"%SYSTEMROOT%\\x"},
        {&exporter, L"D:\\Windows", L"D:\\Windows"},
        {&exporter, L"C:\\WINDOWSAPPS", L"C:\\WINDOWSAPPS"},
        {&exporter, L"C:\\WIN", L"C:\\WIN"},
        {&exporter, L"%zelktarvoappdata%\\Reports", L"%ZelkTarvoAppData%\\Reports"},
        {&importer, L"%SYSTEMROOT%\\Temp", L"C:\\WINDOWS\\Temp"},
        {&importer, L"%systemroot%\\Temp", L"%systemroot%\\Temp"},
        {&importer, L"%SYSTEMROOT%APPS", L"C:\\WINDOWSAPPS"},
        {&importer, L"%zelktarvoappdata%\\Reports", L"%zelktarvoappdata%\\Reports"},
        {&importer, L"x%SYSTEMROOT%", L"x%SYSTEMROOT%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rewriter->Rewrite(c.text), c.rewritten) << c.text;
    }
}

// Catches a folder given with a trailing separator that no longer matches its own subfolders.
TEST(PathVariables, FolderEndingInSeparatorMatchesAsPrefix) {
    const ScopedVariable system_root("SYSTEMROOT", "C:\\WINDOWS\\");
    const PathVariableRewriter exporter(PathRewriteDirection::kExport);
    EXPECT_EQ(exporter.Rewrite(L"c:\\windows\\temp"), L"%SYSTEMROOT%temp");
}

// Catches a walk that rewrites attributes or comments, stops at the first sibling, or misses
// deep texts.
TEST_F(PathVariablesTest, WalksTextsOnly) {
    const auto document = LoadDocument(
        L"<r><Template name=\"C:\\WINDOWS\\a\"><Description>C:\\Windows\\b</Description>"
        L"<!--C:\\WINDOWS\\c--><d><e>C:\\WINDOWS</e></d></Template><f>C:\\WINDOWS\\g</f></r>");
    platform::com_ptr<IXMLDOMElement> root;
    ASSERT_EQ(document->get_documentElement(root.put()), S_OK);
    Orvex::RewritePathVariables(*root, PathRewriteDirection::kExport);
    EXPECT_EQ(XmlOf(*root),
              L"<r><Template name=\"C:\\WINDOWS\\a\"><Description>%SYSTEMROOT%\\b</Description>"
              L"<!--C:\\WINDOWS\\c--><d><e>%SYSTEMROOT%</e></d></Template>"
              L"<f>%SYSTEMROOT%\\g</f></r>");
    Orvex::RewritePathVariables(*root, PathRewriteDirection::kImport);
    EXPECT_EQ(XmlOf(*root),
              L"<r><Template name=\"C:\\WINDOWS\\a\"><Description>C:\\WINDOWS\\b</Description>"
              L"<!--C:\\WINDOWS\\c--><d><e>C:\\WINDOWS</e></d></Template>"
              L"<f>C:\\WINDOWS\\g</f></r>");
}

// Catches a walk by recursion that a deeply nested file can drive past the stack.
TEST_F(PathVariablesTest, DeepNestingNeedsNoStack) {
    constexpr int kDepth = 200000;
    std::wstring xml;
    for (int i = 0; i < kDepth; ++i) xml += L"<a>";
    xml += L"%SYSTEMROOT%";
    for (int i = 0; i < kDepth; ++i) xml += L"</a>";
    const auto document = LoadDocument(xml);
    platform::com_ptr<IXMLDOMElement> root;
    ASSERT_EQ(document->get_documentElement(root.put()), S_OK);
    Orvex::RewritePathVariables(*root, PathRewriteDirection::kImport);
    BSTR raw = nullptr;
    ASSERT_EQ(root->get_text(&raw), S_OK);
    const platform::unique_bstr text(raw);
    EXPECT_EQ(std::wstring(raw, SysStringLen(raw)), L"C:\\WINDOWS");
}

// Catches an expansion that drops undefined variables or cuts the last character.
TEST_F(PathVariablesTest, ExpandEnvironmentText) {
    EXPECT_EQ(Orvex::ExpandEnvironmentText(L"%SYSTEMROOT%\\x"), L"C:\\WINDOWS\\x");
    EXPECT_EQ(Orvex::ExpandEnvironmentText(L"%ZelkTarvoAppData%"), L"%ZelkTarvoAppData%");
    EXPECT_EQ(Orvex::ExpandEnvironmentText(L""), L"");
}
