// The drive list of the managed computer that the settings read of the scan task types stores.
#include "connector/connector.h"
#include "logging/log_manager.h"
#include "logging/logger.h"
#include "tool/system/fs_enumerator.h"

#include "com/com_error.h"
#include "kernel/text_conversion.h"

#include <exception>
#include <vector>

namespace Orvex {

namespace {

// Lists the drives of the local or a remote computer with an enumerator and packs them into a
// VARIANT, turning COM and standard exceptions into false. Connect failures reach the log through
// the callback given to the enumerator.
void LogConnectFailure(const std::wstring& line) {
    if (logging::log_manager::enabled_.load() == 0) return;
    logging::logger gui = logging::log_manager::default_manager().get_logger("gui");
    if (gui.enabled(200)) gui.stream(200) << platform::WideToUtf8(line).value_or("");
}

}  // namespace

bool ReadManagedDrives(bool local, const std::wstring& computer, const std::wstring& user,
                       const ProtectedPassword& password, bool onAccessTask, VARIANT* out) {
    try {
        CFSEnumerator enumerator;
        // Installed before SetComputer and GetDrives, so that a connect failure in either can
        // reach the log.
        enumerator.SetConnectLog(&LogConnectFailure);
        enumerator.SetComputer(local, computer.c_str(), user.c_str(), password.Bytes());
        std::vector<FileSystemEntry> drives;
        // A failed enumeration returns before anything is packed into out.
        if (!enumerator.GetDrives(onAccessTask, drives)) return false;
        return EntriesToVariant(drives, out);
    } catch (const _com_error&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace Orvex
