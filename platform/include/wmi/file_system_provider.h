// The provider of root\cimv2: Win32_LogicalDisk over a drive table and CIM_LogicalFile
// (Win32_Directory, CIM_Directory, CIM_DataFile) below the drives' folders. IWbemLocator gives
// it for this computer over the process's drive table; a server process registers its class
// object for other computers over a table of its own.
#pragma once

#include "wmi/wbemcli.h"

#include "com/activation.h"
#include "kernel/drive_table.h"

#include <vector>

namespace platform::wmi {

// The class other computers' providers are activated by (as IWbemServices of root\cimv2).
// {6d1c2a4e-93b7-4f05-8e61-2b7f0c9d4a13}
inline constexpr CLSID CLSID_FileSystemProvider = {
    0x6d1c2a4e, 0x93b7, 0x4f05, {0x8e, 0x61, 0x2b, 0x7f, 0x0c, 0x9d, 0x4a, 0x13}};

// A provider over drives (letter, folder, type). Files are listed only by a query naming their
// Path ('\' + folders + '\'); a Path with "." or "..", an empty component, or one that leaves
// the drive's folder (through a symbolic link too) lists nothing.
HRESULT CreateFileSystemProvider(std::vector<DriveEntry> drives, IWbemServices** out) noexcept;
// A class object whose instances are such providers, for CoRegisterClassObject.
HRESULT CreateFileSystemProviderFactory(std::vector<DriveEntry> drives,
                                        IClassFactory** out) noexcept;

}  // namespace platform::wmi
