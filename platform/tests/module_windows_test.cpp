// Windows and dialogs that a loaded module makes through the platform's window classes come
// from that module: its templates (the program has a dialog of the same number with another
// caption) and its instance handle.
#include "kernel/module_loader.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring ModulePath(const std::wstring& name) {
    const std::string folder = TEST_MODULE_DIR;
    return std::wstring(folder.begin(), folder.end()) + L"/" + name;
}

template <class Function>
Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::wstring TextOf(HWND window) {
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
}

class ModuleWindows : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(ModulePath(L"windowsample.dll").c_str());
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        if (module_ == nullptr) return;
        Export<void (*)()>(module_, "WindowModuleDestroy")();
        EXPECT_TRUE(FreeLibrary(module_));
    }
    HMODULE module_ = nullptr;
};

TEST_F(ModuleWindows, ModalDialogUsesTheModulesTemplate) {
    // The module's dialog ends with its caption's length plus one: "Диалог модуля" has 13.
    EXPECT_EQ(Export<INT_PTR (*)()>(module_, "WindowModuleDoModal")(), 14);
}

TEST_F(ModuleWindows, ModelessDialogAndWindowBelongToTheModule) {
    const auto instance = Export<HINSTANCE (*)()>(module_, "WindowModuleInstance")();
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance, GetModuleHandleW(nullptr));
    const HWND dialog = Export<HWND (*)()>(module_, "WindowModuleDialog")();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog), L"Диалог модуля");
    const HWND window = Export<HWND (*)()>(module_, "WindowModuleWindow")();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)), instance);
}

}  // namespace
