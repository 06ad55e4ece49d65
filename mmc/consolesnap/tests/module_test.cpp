// The snap-in module: where its texts, dialogs and icons come from, the one-time trace set-up,
// registration, the unload test, the help and version texts and the registry wrappers.
#include "consolesnap/module.h"

#include "module_probe.h"
#include "project_version.h"

#include "consolesnap/class_ids.h"
#include "logging/configurator.h"
#include "logging/log_manager.h"
#include "ole/persist.h"
#include "tool/system/winreg.h"

#include "com/activation.h"
#include "com/owners.h"
#include "kernel/codepage.h"
#include "kernel/module_resources.h"
#include "mmc/mmc.h"
#include "registry/registry.h"
#include "testing/temporary_registry.h"
#include "user/resource_loaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::com_ptr;

// Looked for under HKEY_LOCAL_MACHINE; its Configuration value holds the logging settings that the
// module applies.
constexpr wchar_t kTraceKey[] = L"SOFTWARE\\VeltronaLab\\Tarvo\\8.0\\Trace";

// The step through void (*)() is the usual way to cast between unlike function types without a
// compiler warning. A missing export gives null, which callers have to test. Nothing checks that
// Function matches the real signature.
template <class Function>
Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Widens byte by byte without a code page, so it is right for ASCII only. It serves for the paths
// and version texts that come from the build.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The text of a value (null: the default value) of a key; "<absent>" when it is not there.
std::wstring Value(HKEY root, const std::wstring& key, const wchar_t* name = nullptr) {
    // The size is given in bytes. A value of another type than REG_SZ, or one too long for the
    // 1024 characters, makes RegGetValueW fail and so reads as "<absent>" too.
    wchar_t buffer[1024];
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
        return L"<absent>";
    }
    return buffer;
}

bool KeyExists(HKEY root, const std::wstring& key) { return winreg::RegKeyExists(root, key); }

// Creates the key if it is not there yet. A failed ASSERT leaves only this function, and the
// calling test goes on.
void SetText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text) {
    winreg::unique_hkey key;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                              nullptr),
              ERROR_SUCCESS);
    // The size counts bytes and includes the terminating null: a text of 8 characters is written
    // as 9 * sizeof(wchar_t) bytes.
    ASSERT_EQ(
        RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
}

// The structure only points into text, whose length is passed in bytes without the terminating
// null. "logging=off" is what the fixture uses to stop the folder sink.
void ConfigureLogging(const std::string& text) {
    const logging::config_data data{static_cast<std::uint32_t>(text.size()), text.c_str()};
    logger_configure(&data);
}

// A copy of the test build of the module (its classes and a probe) in a folder of its own, with or
// without the resource library beside it, loaded through the platform's loader as the console loads
// it.
class LoadedModule {
public:
    // Each test gives a folder of its own, because the loader returns the module already loaded
    // when asked for the same file again. A separate copy starts with its own trace flag and
    // object count.
    LoadedModule(const fs::path& folder, bool with_resource_library) : folder_(folder) {
        fs::create_directories(folder);
        fs::copy_file(STANDIN_MODULE, folder / "libconsolesnap.so",
                      fs::copy_options::overwrite_existing);
        if (with_resource_library) {
            fs::copy_file(MARKED_LIBRARY, folder / "libsnaptext.so",
                          fs::copy_options::overwrite_existing);
        }
        // Comes last, so that the resource library is already in place when the module looks for
        // it. A failed load leaves module_ null without any message, so the tests check get()
        // first.
        module_ = LoadLibraryW(Path().c_str());
    }
    // The code of every object and factory from this module goes away here, so they have to be
    // released earlier. Locals declared after the LoadedModule are, as they are destroyed in
    // reverse order.
    ~LoadedModule() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // A copy would free the same module handle twice.
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    HMODULE get() const { return module_; }
    // The name the console asks for. The folder holds no such file; the platform's loader finds
    // libconsolesnap.so under this name.
    std::wstring Path() const { return (folder_ / "consolesnap.dll").wstring(); }
    // The file the module was loaded from.
    std::wstring FilePath() const { return (folder_ / "libconsolesnap.so").wstring(); }
    const fs::path& folder() const { return folder_; }

    // Calls the module's export directly, so the class needs no registration. A missing export
    // comes back as E_UNEXPECTED.
    HRESULT GetClassObject(const CLSID& clsid, IClassFactory** factory) const {
        const auto get =
            Export<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(module_, "DllGetClassObject");
        if (get == nullptr) return E_UNEXPECTED;
        return get(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory));
    }
    // For exports without parameters only, such as DllRegisterServer and DllCanUnloadNow.
    HRESULT Call(const char* entry) const {
        const auto function = Export<HRESULT (*)()>(module_, entry);
        return function != nullptr ? function() : E_UNEXPECTED;
    }
    // Any failure gives an empty pointer, so callers test the pointer and not a result code. The
    // factory is released on return and only the probe stays alive. The call goes through
    // DllGetClassObject and is therefore itself a request that can start the trace set-up.
    com_ptr<IModuleProbe> Probe(const CLSID& clsid = CLSID_ModuleProbe) const {
        com_ptr<IClassFactory> factory;
        com_ptr<IModuleProbe> probe;
        if (FAILED(GetClassObject(clsid, factory.put()))) return probe;
        factory->CreateInstance(nullptr, platform::uuid_of<IModuleProbe>(),
                                reinterpret_cast<void**>(probe.put()));
        return probe;
    }
    // Gives -1 when no probe could be made, which keeps that apart from 0, tracing not set up, and
    // 1, set up. Reading the flag is not neutral: Probe() makes a class-object request first, so
    // the result already includes that request's attempt.
    LONG TraceFlag() const {
        com_ptr<IModuleProbe> probe = Probe();
        LONG flag = -1;
        BOOL library = FALSE;
        if (probe) probe->State(&flag, &library);
        return flag;
    }

private:
    fs::path folder_;
    HMODULE module_ = nullptr;
};

class SnapInModule : public platform::testing::TemporaryRegistryTest {
protected:
    // Logging stops before the base class cleans up, because the folder sink writes below root().
    void TearDown() override {
        ConfigureLogging("logging=off");
        TemporaryRegistryTest::TearDown();
    }
    fs::path Folder(const char* name) const { return root() / name; }
    // The texts of every file the folder sink wrote.
    std::string LogText() {
        // Logging is switched off first, so that the sink has finished with its files when they
        // are read. Nothing is traced after this call, so it belongs at the end of a test or of a
        // case.
        ConfigureLogging("logging=off");
        std::string text;
        std::error_code ignored;
        // With the error code a missing folder gives an empty text instead of an exception. The
        // order of the files is unspecified, so the result is good for counting but not for
        // comparing sequences.
        for (const auto& entry : fs::directory_iterator(root() / "log", ignored)) {
            std::ifstream in(entry.path());
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    }
    // Creates the folder as well as naming it in the text, so that the sink finds it when the
    // module applies the configuration.
    std::wstring FolderSinkConfiguration() {
        fs::create_directories(root() / "log");
        return L"logging=on;level=debug;sink=folder(" + (root() / "log").wstring() +
               L");sub-system=gui";
    }
};

// The search goes on one character after each hit, so overlapping occurrences count too: "aaa"
// holds "aa" twice.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

// The resource library is looked for beside the module: the folder ends at the last "/", and at
// the last "\" only when there is no "/".
TEST(ModulePaths, FolderCutAtTheLastSlashBeforeBackslash) {
    struct Case {
        const wchar_t* module;
        const wchar_t* library;
        const wchar_t* folder;
    };
    // In "/opt/a/b\consolesnap.dll" the cut is at the "/" after a, so "b" goes too although the
    // "\" stands later. In "/opt/a\b/consolesnap.dll" the "\" is just part of the folder. The
    // separator put back is "\" in each case, and a bare file name gives an empty folder without
    // one.
    const Case cases[] = {
        {L"/opt/console/libconsolesnap.so", L"/opt/console\\snaptext.dll", L"/opt/console\\"},
        {L"C:\\Program Files\\x\\consolesnap.dll", L"C:\\Program Files\\x\\snaptext.dll",
         L"C:\\Program Files\\x\\"},
        {L"/opt/a\\b/consolesnap.dll", L"/opt/a\\b\\snaptext.dll", L"/opt/a\\b\\"},
        {L"/opt/a/b\\consolesnap.dll", L"/opt/a\\snaptext.dll", L"/opt/a\\"},
        {L"consolesnap.dll", L"snaptext.dll", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(consolesnap::detail::ResourceLibraryPath(c.module), c.library) << c.module;
        EXPECT_EQ(consolesnap::detail::ModuleFolder(c.module), c.folder) << c.module;
    }
}

// Help topics are pages of the one help file.
TEST(ModuleHelp, TopicPaths) {
    EXPECT_EQ(GetHelpFileName(), L"help.chm");
    EXPECT_EQ(FormatHelpTopic(12), L"12.html");
    EXPECT_EQ(GetHelpTopicPath(12), L"help.chm::/12.html");
    // Topic 0 is no special case; it gets a page path like the others.
    EXPECT_EQ(GetHelpTopicPath(0), L"help.chm::/0.html");
}

// Narrow texts convert with the ANSI code page; a byte it lacks fails the whole text.
TEST(ModuleText, ConvToWchar) {
    // The three high bytes become the three Cyrillic letters and the ASCII rest stays as it is. An
    // empty text is valid input and does not count as a failed conversion.
    EXPECT_EQ(conv_to_wchar("\xCF\xF0\xE8 x"), L"При x");
    EXPECT_EQ(conv_to_wchar(""), L"");
    try {
        // The a before the bad byte could be converted, but no partial text is returned.
        conv_to_wchar("a\x98");
        ADD_FAILURE() << "a byte without a character converted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "conv_to_wchar called mbstowcs() failed.");
    }
}

// The module's file version is the project version, which the service stand-in also reports
// as its product version; modules without version information give the empty text.
TEST(ModuleVersion, FileVersionOfTheProject) {
    EXPECT_EQ(GetModuleVersionText(Wide(SNAPIN_MODULE).c_str()), Wide(PROJECT_VERSION_TEXT));
    // The same version put together from its four numbers. All four parts have to appear, zeros
    // included, and the text and the numbers of the project have to agree.
    EXPECT_EQ(GetModuleVersionText(Wide(SNAPIN_MODULE).c_str()),
              std::to_wstring(PROJECT_VERSION_MAJOR) + L"." +
                  std::to_wstring(PROJECT_VERSION_MINOR) + L"." +
                  std::to_wstring(PROJECT_VERSION_PATCH) + L"." +
                  std::to_wstring(PROJECT_VERSION_TWEAK));
    EXPECT_EQ(GetModuleVersionText(Wide(MARKED_LIBRARY).c_str()), L"") << "no version resource";
    // A missing file gives the same empty text as a file without a version and does not throw, so
    // a caller cannot tell the two apart.
    EXPECT_EQ(GetModuleVersionText(L"/nowhere/libmissing.so"), L"");
}

// Both error classes carry code, line and file; the registry's formats signed numbers.
TEST(ModuleErrors, LastErrorMessage) {
    const winapi::last_error error(2, "tool/system/winreg", 469);
    EXPECT_STREQ(error.what(),
                 "winapi error occured at source tool/system/winreg(469): error code 2");
    EXPECT_EQ(error.code(), 2u);
    EXPECT_EQ(error.line(), 469);
    EXPECT_STREQ(error.file(), "tool/system/winreg");
    // The code is formatted as a signed 32-bit number, so 0xFFFFFFFF reads -1.
    const winapi::last_error negative(0xFFFFFFFF, "f", -1);
    EXPECT_STREQ(negative.what(), "winapi error occured at source f(-1): error code -1");
    // The reference shows that the class derives from std::runtime_error, and that a handler for
    // that base still gets the full message.
    const std::runtime_error& base = error;
    EXPECT_STREQ(base.what(), error.what());
}

// The registry wrappers: existence, opening with its error, and text values present or absent.
TEST_F(SnapInModule, RegistryWrappers) {
    SetText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Probe", L"Text", L"значение");
    EXPECT_TRUE(winreg::RegKeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Probe"));
    EXPECT_FALSE(winreg::RegKeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Absent"));
    try {
        // An absent key is reported by a throw, not by an empty handle, so callers may use the
        // returned key without a test.
        winreg::OpenRegKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Absent", KEY_READ);
        ADD_FAILURE() << "an absent key opened";
    } catch (const winapi::last_error& error) {
        EXPECT_EQ(error.code(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        // The number is part of the error's message, so it is held to a fixed value here.
        EXPECT_EQ(error.line(), 469);
    }
    const winreg::unique_hkey key =
        winreg::OpenRegKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Probe", KEY_READ);
    // The flag goes from false to true and back to false below, so ReadRegString has to set it on
    // both outcomes. Its empty result alone could not tell an absent value from an empty one.
    bool found = false;
    EXPECT_EQ(winreg::ReadRegString(key.get(), L"Text", found), L"значение");
    EXPECT_TRUE(found);
    EXPECT_EQ(winreg::ReadRegString(key.get(), L"Other", found), L"");
    EXPECT_FALSE(found);
}

// With the resource library beside the module every text, dialog and icon comes from it; without
// it, from the module itself. Texts the library lacks are empty, not taken from the module.
TEST_F(SnapInModule, ResourcesFromTheRightModule) {
    struct Case {
        const char* label;
        bool with_library;
        const wchar_t* caption;
    };
    // Text 141 reads differently in the module and in the marked library, and this difference
    // shows where a text came from.
    const Case cases[] = {{"without", false, L"Корвейн"}, {"with", true, L"Корвейн (библиотека)"}};
    for (const Case& c : cases) {
        LoadedModule module(Folder(c.label), c.with_library);
        ASSERT_NE(module.get(), nullptr) << c.label;
        com_ptr<IModuleProbe> probe = module.Probe();
        ASSERT_TRUE(probe) << c.label;
        wchar_t text[256] = {};
        ASSERT_EQ(probe->Text(141, text, 256), S_OK);
        EXPECT_STREQ(text, c.caption) << c.label;
        // The buffer still holds the caption from the call before, so the empty text also shows
        // that the probe wrote to it. An unknown number counts as success, with or without the
        // library.
        ASSERT_EQ(probe->Text(65000, text, 256), S_OK);
        EXPECT_STREQ(text, L"") << c.label << ": an unknown number";

        HINSTANCE resources = nullptr;
        HINSTANCE own = nullptr;
        ASSERT_EQ(probe->Instances(&resources, &own), S_OK);
        EXPECT_EQ(own, module.get()) << c.label;
        // GetModuleHandleW finds only what is loaded already and adds no reference. It neither
        // loads the library for the test nor keeps it alive for the check after the loop.
        const HMODULE library =
            GetModuleHandleW((module.folder() / "libsnaptext.so").wstring().c_str());
        EXPECT_EQ(resources, c.with_library ? library : module.get()) << c.label;
        // The dialog is looked up through the handle the module reports, so in the second case the
        // library itself has to contain it.
        EXPECT_NE(FindResourceW(resources, MAKEINTRESOURCEW(9001), RT_DIALOG), nullptr) << c.label;
        const HICON icon = LoadIconW(resources, MAKEINTRESOURCEW(213));
        EXPECT_NE(icon, nullptr) << c.label;
        if (icon != nullptr) DestroyIcon(icon);

        wchar_t folder[1024] = {};
        ASSERT_EQ(probe->HelpFolder(folder, 1024), S_OK);
        // The folder ends in "\" although the path before it uses "/", as the rule for
        // ModuleFolder has it.
        EXPECT_EQ(std::wstring(folder), module.folder().wstring() + L"\\") << c.label;
    }
    // The LoadedModule of the last round was destroyed at the end of the loop body, which has
    // unloaded the module by now.
    EXPECT_EQ(GetModuleHandleW((Folder("with") / "libsnaptext.so").wstring().c_str()), nullptr)
        << "the library is freed at detach";
}

// The trace key's configuration is applied on the first class-object request that finds the
// key; until then, and when a step throws, every request tries again and still gets its object.
TEST_F(SnapInModule, TraceSetUp) {
    // The flags key and value say what is prepared in the registry; flag and logged are what the
    // module has to show afterwards.
    struct Case {
        const char* label;
        bool key;
        bool value;
        std::wstring configuration;
        LONG flag;
        bool logged;
    };
    // The flag becomes 1 once the key is found and its configuration is applied without a throw.
    // An empty or absent value meets that too and simply writes no trace. The last text makes the
    // configurator throw, so the flag stays 0, as it does without the key.
    const Case cases[] = {
        {"no key", false, false, L"", 0, false},
        {"folder sink", true, true, FolderSinkConfiguration(), 1, true},
        {"empty value", true, true, L"", 1, false},
        {"no value", true, false, L"", 1, false},
        {"throwing configurator", true, true, L"logging=on;sub-system=gui", 0, false},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that a trace written by an earlier one is not counted again.
        fs::remove_all(root() / "log");
        fs::create_directories(root() / "log");
        // Removes the key left by the case before. On the first round there may be nothing to
        // delete, so the result is ignored.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VeltronaLab");
        if (c.value) {
            // SetText creates the key along with the value, so the key flag matters only where no
            // value is wanted.
            SetText(HKEY_LOCAL_MACHINE, kTraceKey, L"Configuration", c.configuration);
        } else if (c.key) {
            winreg::unique_hkey key;
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTraceKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                      nullptr, key.put(), nullptr),
                      ERROR_SUCCESS);
        }
        // A new copy for each case, because a flag once set stays set while the module is loaded.
        LoadedModule module(Folder(c.label), false);
        ASSERT_NE(module.get(), nullptr);
        com_ptr<IClassFactory> factory;
        // This is the first request, and it has to succeed even where the set-up throws. Reading
        // the flag below makes the second one, so the throwing case stays at 0 after two tries and
        // the folder sink case still logs one line.
        EXPECT_EQ(module.GetClassObject(CLSID_OrvexSnapIn, factory.put()), S_OK) << c.label;
        EXPECT_TRUE(factory) << c.label;
        EXPECT_EQ(module.TraceFlag(), c.flag) << c.label;
        // Read last, since LogText() switches logging off.
        EXPECT_EQ(Count(LogText(), "trace inited"), c.logged ? 1u : 0u) << c.label;
    }
}

// A key created after the first request is applied on the next one, and only once.
TEST_F(SnapInModule, TraceKeyCreatedLater) {
    LoadedModule module(Folder("later"), false);
    ASSERT_NE(module.get(), nullptr);
    // This request finds no key, so the module has to go on looking instead of noting that it has
    // already tried.
    EXPECT_EQ(module.TraceFlag(), 0);
    SetText(HKEY_LOCAL_MACHINE, kTraceKey, L"Configuration", FolderSinkConfiguration());
    EXPECT_EQ(module.TraceFlag(), 1);
    // One more request after the set-up: the flag stays 1, and the single line counted below shows
    // that the configuration was not applied again.
    EXPECT_EQ(module.TraceFlag(), 1);
    EXPECT_EQ(Count(LogText(), "trace inited"), 1u);
}

// Racing first requests configure tracing once.
TEST_F(SnapInModule, TraceSetUpOnceUnderRacingThreads) {
    // Written before any thread starts, so that every one of the racing requests can find the key.
    SetText(HKEY_LOCAL_MACHINE, kTraceKey, L"Configuration", FolderSinkConfiguration());
    LoadedModule module(Folder("race"), false);
    ASSERT_NE(module.get(), nullptr);
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    constexpr int kThreads = 8;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            // Each thread counts itself in and waits for all eight, so that the requests start
            // close together. Without the wait the first could be finished before the last thread
            // exists, and there would be no race.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            com_ptr<IClassFactory> factory;
            // Failures are counted in an atomic and checked once the threads have ended, which
            // keeps the test's own checks on the main thread.
            if (module.GetClassObject(CLSID_OrvexSnapIn, factory.put()) != S_OK) ++failures;
        });
    }
    // The threads use the module and the counters by reference, so they have to end before those
    // are read or destroyed.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // A ninth request, which must not configure tracing again.
    EXPECT_EQ(module.TraceFlag(), 1);
    EXPECT_EQ(Count(LogText(), "trace inited"), 1u);
}

// Registration writes the snap-in's keys from its script and the about object's standard keys;
// unregistration removes them and keeps the parents.
TEST_F(SnapInModule, RegistrationKeys) {
    LoadedModule module(Folder("register"), false);
    ASSERT_NE(module.get(), nullptr);
    ASSERT_EQ(module.Call("DllRegisterServer"), S_OK);

    const std::wstring snapin =
        L"Software\\Microsoft\\MMC\\Snapins\\"
        L"{8F601D11-D449-43EB-B8FF-DE1E15933FDF}";
    const std::wstring clsid = L"CLSID\\{8F601D11-D449-43EB-B8FF-DE1E15933FDF}";
    const std::wstring about = L"CLSID\\{AB4C5681-20C1-4E57-8367-9A91F1868E1C}";
    struct Entry {
        HKEY root;
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    };
    // A null name stands for the key's default value. InprocServer32 has to hold the file that was
    // really loaded, libconsolesnap.so, and not the consolesnap.dll it was asked for by. The about
    // object has no separate version-independent name: both of its ProgID entries hold
    // OrvexSnapInAbout.1.
    const Entry entries[] = {
        {HKEY_LOCAL_MACHINE, snapin, nullptr, L"OrvexSnapIn"},
        {HKEY_LOCAL_MACHINE, snapin, L"NameString", L"Corvane Service Pack 1"},
        {HKEY_LOCAL_MACHINE, snapin, L"About", L"{AB4C5681-20C1-4E57-8367-9A91F1868E1C}"},
        {HKEY_CLASSES_ROOT, L"Consolesnap.OrvexSnapIn.1", nullptr, L"OrvexSnapIn Class"},
        {HKEY_CLASSES_ROOT, L"Consolesnap.OrvexSnapIn.1\\CLSID", nullptr,
         L"{8F601D11-D449-43EB-B8FF-DE1E15933FDF}"},
        {HKEY_CLASSES_ROOT, L"Consolesnap.OrvexSnapIn", nullptr, L"OrvexSnapIn Class"},
        {HKEY_CLASSES_ROOT, L"Consolesnap.OrvexSnapIn\\CLSID", nullptr,
         L"{8F601D11-D449-43EB-B8FF-DE1E15933FDF}"},
        {HKEY_CLASSES_ROOT, L"Consolesnap.OrvexSnapIn\\CurVer", nullptr,
         L"Consolesnap.OrvexSnapIn.1"},
        {HKEY_CLASSES_ROOT, clsid, nullptr, L"OrvexSnapIn Class"},
        {HKEY_CLASSES_ROOT, clsid + L"\\ProgID", nullptr, L"Consolesnap.OrvexSnapIn.1"},
        {HKEY_CLASSES_ROOT, clsid + L"\\VersionIndependentProgID", nullptr,
         L"Consolesnap.OrvexSnapIn"},
        {HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32", nullptr, module.FilePath()},
        {HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {HKEY_CLASSES_ROOT, clsid + L"\\TypeLib", nullptr,
         L"{8E291026-E4D5-4BC3-A138-BFD72203304E}"},
        {HKEY_CLASSES_ROOT, about, nullptr, L"OrvexSnapIn Class About"},
        {HKEY_CLASSES_ROOT, about + L"\\ProgID", nullptr, L"OrvexSnapInAbout.1"},
        {HKEY_CLASSES_ROOT, about + L"\\VersionIndependentProgID", nullptr, L"OrvexSnapInAbout.1"},
        {HKEY_CLASSES_ROOT, about + L"\\InprocServer32", nullptr, module.FilePath()},
        {HKEY_CLASSES_ROOT, about + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        {HKEY_CLASSES_ROOT, L"OrvexSnapInAbout.1\\CLSID", nullptr,
         L"{AB4C5681-20C1-4E57-8367-9A91F1868E1C}"},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(Value(e.root, e.key, e.name), e.value) << std::string(e.key.begin(), e.key.end());
    }
    // For these two keys only their existence is checked, not a value.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, snapin + L"\\StandAlone"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\{8E291026-E4D5-4BC3-A138-BFD72203304E}"));

    // The same loaded module undoes its own registration, so each key checked below existed a
    // moment ago.
    ASSERT_EQ(module.Call("DllUnregisterServer"), S_OK);
    for (const std::wstring& gone :
         {clsid, about, std::wstring(L"Consolesnap.OrvexSnapIn.1"),
          std::wstring(L"Consolesnap.OrvexSnapIn"), std::wstring(L"OrvexSnapInAbout.1"),
          std::wstring(L"TypeLib\\{8E291026-E4D5-4BC3-A138-BFD72203304E}")}) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, gone)) << std::string(gone.begin(), gone.end());
    }
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, snapin));
    // Snapins and CLSID hold the entries of other components too; removing them would take those
    // registrations away.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\MMC\\Snapins"))
        << "the parents stay";
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
}

// With its localization library beside it the module still registers from its own script: the
// library holds the texts, not the registration.
TEST_F(SnapInModule, RegistrationBesideTheResourceLibrary) {
    // The library beside the module becomes the source of its texts, so registration must not look
    // for its script through the same handle.
    LoadedModule module(Folder("register_localized"), true);
    ASSERT_NE(module.get(), nullptr);
    ASSERT_EQ(module.Call("DllRegisterServer"), S_OK);
    const std::wstring snapin =
        L"Software\\Microsoft\\MMC\\Snapins\\{8F601D11-D449-43EB-B8FF-DE1E15933FDF}";
    // The name is the same as without the library, and StandAlone below shows that the script's
    // subkeys were written too.
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, snapin, L"NameString"), L"Corvane Service Pack 1");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, snapin + L"\\StandAlone"));
    ASSERT_EQ(module.Call("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, snapin));
}

// The snap-in refuses aggregation, the about object accepts it, and a class outside the map or
// a null out pointer is refused.
TEST_F(SnapInModule, ClassObjects) {
    LoadedModule module(Folder("classes"), false);
    ASSERT_NE(module.get(), nullptr);
    com_ptr<IClassFactory> factory;
    ASSERT_EQ(module.GetClassObject(CLSID_OrvexSnapIn, factory.put()), S_OK);
    // Never called: creation is refused before the outer object is used.
    int outer_place = 0;
    // Only the fact that the outer pointer is not null matters, so the address of a local variable
    // is enough.
    auto* outer = reinterpret_cast<IUnknown*>(&outer_place);
    // Starts out non-null, so the check below shows that a refused creation clears the out
    // pointer.
    void* inner = &outer_place;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &inner), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
    com_ptr<IModuleProbe> probe = module.Probe();
    EXPECT_TRUE(probe);
    // The real classes: the snap-in answers every interface of its table and names its class.
    com_ptr<IUnknown> snapin;
    // The factory that has just refused aggregation still has to create an ordinary object.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, snapin.put_void()), S_OK);
    for (const IID* iid :
         {&IID_IComponentData, &IID_IExtendPropertySheet, &IID_IExtendContextMenu, &IID_ISnapinHelp,
          &IID_ISnapinHelp2, &IID_IPersist, &IID_IPersistStream}) {
        com_ptr<IUnknown> answer;
        EXPECT_EQ(snapin->QueryInterface(*iid, answer.put_void()), S_OK);
    }
    com_ptr<IPersistStream> persist = snapin.try_query<IPersistStream>();
    ASSERT_TRUE(persist);
    CLSID id = GUID_NULL;
    // The class id is what a console stores to find the class again, so it has to equal the id the
    // object was created by.
    EXPECT_EQ(persist->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_OrvexSnapIn);
    com_ptr<IClassFactory> aboutFactory;
    ASSERT_EQ(module.GetClassObject(CLSID_OrvexSnapInAbout, aboutFactory.put()), S_OK);
    com_ptr<IUnknown> about;
    EXPECT_EQ(aboutFactory->CreateInstance(nullptr, IID_ISnapinAbout, about.put_void()), S_OK);
    EXPECT_TRUE(about);
    com_ptr<IClassFactory> other;
    // The type library's id is a well-formed GUID that belongs to no class, which makes it a
    // suitable unknown class.
    EXPECT_EQ(module.GetClassObject(LIBID_CONSOLESNAPLib, other.put()), CLASS_E_CLASSNOTAVAILABLE);
    const auto get =
        Export<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(module.get(), "DllGetClassObject");
    ASSERT_NE(get, nullptr);
    // Called through the export itself, because the helper above is given the address of a smart
    // pointer's slot and so does not cover a null out pointer.
    EXPECT_EQ(get(CLSID_OrvexSnapIn, IID_IClassFactory, nullptr), E_POINTER);
}

// The module may unload only when no object and no class-factory lock is alive.
TEST_F(SnapInModule, CanUnloadNow) {
    LoadedModule module(Folder("unload"), false);
    ASSERT_NE(module.get(), nullptr);
    EXPECT_EQ(module.Call("DllCanUnloadNow"), S_OK);
    {
        // Probe() has released its factory by the time it returns, so the object alone has to keep
        // the module in use.
        com_ptr<IModuleProbe> probe = module.Probe();
        ASSERT_TRUE(probe);
        // S_FALSE is a success code too, so the exact value has to be compared; a test with FAILED
        // could not tell it from S_OK.
        EXPECT_EQ(module.Call("DllCanUnloadNow"), S_FALSE) << "a live object";
    }
    EXPECT_EQ(module.Call("DllCanUnloadNow"), S_OK);
    com_ptr<IClassFactory> factory;
    ASSERT_EQ(module.GetClassObject(CLSID_OrvexSnapIn, factory.put()), S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    // A raw pointer with a reference of its own takes over from the com_ptr, so that the lock and
    // the reference can be given up one at a time in the steps below.
    IClassFactory* locked = factory.get();
    locked->AddRef();
    factory.reset();
    EXPECT_EQ(module.Call("DllCanUnloadNow"), S_FALSE) << "a lock";
    // The lock is gone but the reference from AddRef remains, so the class object alone still has
    // to keep the module loaded.
    ASSERT_EQ(locked->LockServer(FALSE), S_OK);
    EXPECT_EQ(module.Call("DllCanUnloadNow"), S_FALSE) << "a class object held";
    // Gives up the last reference. Nothing may use the pointer after this, and the module may
    // unload again.
    locked->Release();
    EXPECT_EQ(module.Call("DllCanUnloadNow"), S_OK);
}
