// The names of this computer: NetBIOS, DNS host, DNS domain and fully qualified DNS names, from
// the machine's host name and domain.
#pragma once

#include "kernel/types.h"

enum COMPUTER_NAME_FORMAT {
    ComputerNameNetBIOS,
    ComputerNameDnsHostname,
    ComputerNameDnsDomain,
    ComputerNameDnsFullyQualified,
    ComputerNamePhysicalNetBIOS,
    ComputerNamePhysicalDnsHostname,
    ComputerNamePhysicalDnsDomain,
    ComputerNamePhysicalDnsFullyQualified,
    ComputerNameMax
};

// The longest NetBIOS name; longer host names are cut to it.
inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;

// Copies the name of the format and a NUL into buffer; *size holds the buffer's size in
// characters and receives the length without the NUL. The NetBIOS names are the host name in
// upper case, cut to MAX_COMPUTERNAME_LENGTH; the physical names equal the others (no cluster).
// FALSE with ERROR_MORE_DATA and the size needed with the NUL in *size when the buffer is too
// small or null, ERROR_INVALID_PARAMETER for an unknown format or a null size.
BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size) noexcept;
// The NetBIOS name, as above; FALSE with ERROR_BUFFER_OVERFLOW and the size needed with the NUL
// when the buffer is too small.
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) noexcept;
