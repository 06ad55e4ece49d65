// The code of the test modules: a DllMain that counts its calls and a function that tells
// which module it is. Built once per module with MODULE_NAME set.
#include "kernel/module_loader.h"

namespace {
int attaches = 0;
int detaches = 0;
}  // namespace

extern "C" BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ++attaches;
    if (reason == DLL_PROCESS_DETACH) ++detaches;
    return TRUE;
}

// The name of this module and how often DllMain has seen each reason.
extern "C" const char* TestModuleName(int* attach_count, int* detach_count) {
    *attach_count = attaches;
    *detach_count = detaches;
    return MODULE_NAME;
}
