// Winsock start-up and host names. Note: declares its own hostent and gethostname, so a file
// that includes it must not also include the POSIX netdb.h; where the POSIX unistd.h is seen
// too, pass gethostname an int length, or the POSIX function (size_t length) is called.
#pragma once

#include "kernel/types.h"

inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;
inline constexpr int SOCKET_ERROR = -1;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
using LPWSADATA = WSADATA*;

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;  // 2 (AF_INET)
    short h_length;    // 4
    char** h_addr_list;
};

inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// Starts Winsock for the caller (counted): 0, with the version in use (the requested one, at
// most 2.2) in *data. WSAVERNOTSUPPORTED below 1.1, WSAEFAULT for null data.
int WSAStartup(WORD version_requested, LPWSADATA data) noexcept;
// Undoes one WSAStartup; SOCKET_ERROR with WSANOTINITIALISED when none is left.
int WSACleanup() noexcept;
// The calling thread's last Winsock error.
int WSAGetLastError() noexcept;
// Sets the calling thread's last Winsock error.
void WSASetLastError(int error) noexcept;

// Copies this computer's host name and a NUL; 0, or SOCKET_ERROR with WSAEFAULT when it does not
// fit or name is null, WSANOTINITIALISED before WSAStartup.
int gethostname(char* name, int name_length) noexcept;
// The IPv4 addresses and canonical name of a host, in storage of the calling thread that the
// next call replaces; null with WSAHOST_NOT_FOUND (or another WSA code) when it cannot be
// resolved, WSANOTINITIALISED before WSAStartup.
hostent* gethostbyname(const char* name) noexcept;
