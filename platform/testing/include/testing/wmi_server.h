// WMI of another computer as the tests make one: the file-system provider's class over a drive
// table served over TLS on a loopback port, named in the hosts table, with one account.
#pragma once

#include "com/remoting_tls.h"
#include "kernel/drive_table.h"
#include "kernel/types.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform::testing {

class LoopbackWmiServer {
public:
    LoopbackWmiServer() = default;
    ~LoopbackWmiServer();
    LoopbackWmiServer(const LoopbackWmiServer&) = delete;
    LoopbackWmiServer& operator=(const LoopbackWmiServer&) = delete;

    // Serves drives as host, its certificate and accounts in folder, logging in account
    // ("domain\user" or "user") with password; the first failure's HRESULT.
    HRESULT Start(const std::vector<DriveEntry>& drives, const std::filesystem::path& folder,
                  const std::wstring& host, const std::wstring& account,
                  const std::wstring& password);

private:
    DWORD cookie_ = 0;
    std::unique_ptr<remoting::TlsServer> server_;
};

}  // namespace platform::testing
