// The connector's COM object: the service objects, the connection's state and the caches.
#include "command_support.h"

#include "connector/connector.h"
#include "connector/messages.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "user/message.h"

#include <utility>

namespace Orvex {

// Carries out the commands that the worker thread takes from the queue and keeps the connection's
// state for readers on other threads. Execute chooses a handler by code; the handler takes what it
// sends from serviceStateCache_, calls the controller under serviceLock_, leaves the lock and
// stores the value with its HRESULT in the cache. With no controller, ControllerValueCommand and
// AppSettingsCommand return and leave the cache unchanged. stateLock_ guards the connection's
// fields and results, and where both locks are needed serviceLock_ comes first.
HRESULT CBLConnectorImpl::GetConnectResult(int* stage) {
    // Stage and result are read under one lock, so no change can fall between the two reads.
    ScopedLock lock(stateLock_);
    if (stage != nullptr) *stage = connectStage_;
    return connectResult_;
}

bool CBLConnectorImpl::IsLocal() {
    ScopedLock lock(stateLock_);
    return local_;
}

std::wstring CBLConnectorImpl::GetComputerName() {
    ScopedLock lock(stateLock_);
    return computerName_;
}

bool CBLConnectorImpl::UsesCredentials() {
    ScopedLock lock(stateLock_);
    return usesCredentials_;
}

// Changes the flag alone. The stored account stays as it is until the next Connect sets both.
void CBLConnectorImpl::SetUseCredentials(bool usesCredentials) {
    ScopedLock lock(stateLock_);
    usesCredentials_ = usesCredentials;
}

using detail::Bstr;

void CBLConnectorImpl::Execute(BLCommand& command) {
    // ExecuteServiceCommand sees each command first, and the switch handles only those it declines
    // by returning false.
    if (ExecuteServiceCommand(command)) return;
    switch (command.code) {
        case 1:
            // Reverses the packing in CBLConnector::Connect. The password object is rebuilt from
            // its protected bytes, so whether the protection had failed has to come from p3.
            Connect(command.p1 != 0, command.s1, command.p2 != 0, command.s2,
                    ProtectedPassword(command.bytes), command.p3 != 0);
            break;
        case 17:
        case 18:
        case 19:
            AppSettingsCommand(command);
            break;
        case 3:
        case 4:
        case 5:
            ControlTask(command);
            break;
        case 34:
        case 35:
        case 36:
        case 37:
        case 38:
        case 43:
        case 44:
            ControllerValueCommand(command);
            break;
        case 40:
        case 41:
            ProductCommand(command);
            break;
        case 53:
        case 54:
            KeyedDataCommand(command);
            break;
        case 32:
            UploadFileCommand(command);
            break;
        case 33:
            RestoreToFileCommand(command);
            break;
        case 45:
            SavePackedCommand(command);
            break;
        default:
            // Codes 10 and 39 only mark their place in the queue.
            break;
    }
}

// The BSTR is made before the lock is taken, which keeps the locked part down to the service call.
// Execute sends codes 3, 4 and 5 here, so the last branch stands for 5.
void CBLConnectorImpl::ControlTask(const BLCommand& command) {
    const platform::unique_bstr id = Bstr(command.s1);
    ScopedLock lock(serviceLock_);
    if (!controller_) return;
    HRESULT hr = S_OK;
    LPARAM operation = 0;
    if (command.code == 3) {
        hr = controller_->StopTask(id.get());
        operation = 1;
    } else if (command.code == 4) {
        hr = controller_->SuspendTask(id.get());
        operation = 2;
    } else {
        hr = controller_->ResumeTask(id.get());
        operation = 3;
    }
    lock.Unlock();
    if (FAILED(hr)) {
        // Only failures are posted, after the lock is left. The lparam names the operation: 1 for
        // stop, 2 for suspend, 3 for resume.
        PostMessageW(GetNotifyWindow(), WM_BL_COMMAND_FAILED,
                     static_cast<WPARAM>(static_cast<ULONG>(hr)), operation);
    }
}

void CBLConnectorImpl::ControllerValueCommand(const BLCommand& command) {
    const int taskType = command.p1;
    // What the command sends comes from the cache before the service lock is taken.
    platform::unique_variant sent;
    if (command.code == 34) serviceStateCache_.GetTypedData(taskType, sent.put(), nullptr);
    if (command.code == 36) serviceStateCache_.GetParamsA(sent.put(), nullptr);
    // A deletion without a key ends here, so the service is never asked to delete with an empty
    // one.
    if (command.code == 44 && command.s1.empty()) return;
    const platform::unique_bstr key = Bstr(command.s1);

    platform::unique_variant received;
    ScopedLock lock(serviceLock_);
    if (!controller_) return;
    HRESULT hr = S_OK;
    switch (command.code) {
        case 34:
            hr = controller_->SetTypedData(*sent.get());
            break;
        case 35:
            hr = controller_->GetParamsA(received.put());
            break;
        case 36:
            hr = controller_->SetParamsA(*sent.get());
            break;
        case 37:
            hr = controller_->GetNewTaskDefaults(received.put());
            break;
        case 38:
            hr = controller_->GetParamsB(received.put());
            break;
        case 43:
            hr = controller_->GetTypedData(taskType, received.put());
            break;
        // Of the codes Execute routes here, only 44 is left for this branch. It fills no value, so
        // received stays empty.
        default:
            hr = controller_->DeleteObjects(taskType, key.get());
            break;
    }
    // The lock is left before the cache is written, so a thread waiting for the service is not
    // held up by the cache update.
    lock.Unlock();

    switch (command.code) {
        case 34:
            // The value that was sent is stored back together with the outcome, after a refused
            // write too, so a reader must check the HRESULT beside it.
            serviceStateCache_.SetTypedData(taskType, *sent.get(), hr);
            break;
        case 35:
            serviceStateCache_.SetParamsA(*received.get(), hr);
            break;
        case 36:
            serviceStateCache_.SetParamsA(*sent.get(), hr);
            break;
        case 37:
            serviceStateCache_.SetPendingTaskSettings(*received.get(), hr);
            break;
        case 38:
            serviceStateCache_.SetParamsB(*received.get(), hr);
            break;
        default:
            // 43 stores what was read, 44 an empty value.
            serviceStateCache_.SetTypedData(taskType, *received.get(), hr);
            break;
    }
}

// Serves reading with 17, writing with 18 and statistics with 19. Connect also calls it directly,
// with code 17 and section 8.
void CBLConnectorImpl::AppSettingsCommand(const BLCommand& command) {
    const int section = command.p1;
    platform::unique_variant value;
    if (command.code == 18) serviceStateCache_.GetAppSettingsData(section, value.put());
    // The service numbers its statistics differently from the sections: 2 stays 2, 3 stays 3, 5
    // becomes 4 and other sections ask for 0. The result is still cached under the section number.
    LONG statisticsKind = 0;
    if (section == 2) statisticsKind = 2;
    if (section == 3) statisticsKind = 3;
    if (section == 5) statisticsKind = 4;

    ScopedLock lock(serviceLock_);
    if (!controller_) return;
    HRESULT hr = S_OK;
    if (command.code == 17) {
        hr = controller_->GetAppSettings(section, value.put());
    } else if (command.code == 18) {
        hr = controller_->SetAppSettings(section, *value.get());
    } else {
        hr = controller_->GetAppStatistics(statisticsKind, value.put());
    }
    lock.Unlock();

    if (command.code == 17) {
        if (SUCCEEDED(hr)) {
            serviceStateCache_.SetAppSettings(section, Loaded, hr, value.get());
        } else {
            serviceStateCache_.SetAppSettings(section, LoadFailed, hr, nullptr);
        }
    } else if (command.code == 18) {
        // No value is passed after a write, because what was sent came from this cache. Only the
        // state and the HRESULT are reported.
        serviceStateCache_.SetAppSettings(section, SUCCEEDED(hr) ? Saved : SaveFailed, hr, nullptr);
    } else {
        serviceStateCache_.SetAppStatistics(section, *value.get(), hr);
    }
}

void CBLConnectorImpl::ProductCommand(const BLCommand& command) {
    ScopedLock lock(serviceLock_);
    if (!controller_) return;
    {
        // A reader polling while this call runs must not take the last call's result for it.
        ScopedLock state(stateLock_);
        productCommandResult_ = E_FAIL;
    }
    // serviceLock_ is held during the call but stateLock_ is not, so GetProductCommandResult can
    // answer in the meantime and returns the E_FAIL set above.
    const HRESULT hr =
        command.code == 40 ? controller_->StartProduct() : controller_->StopProduct();
    lock.Unlock();
    ScopedLock state(stateLock_);
    productCommandResult_ = hr;
}

// Posts the same message with the same parameters as the two methods below, so the receiving
// window cannot tell which of them was called.
void CBLConnectorImpl::NotifyRefreshView1() {
    PostMessageW(GetNotifyWindow(), WM_BL_REFRESH_VIEW, 5, 0);
}

void CBLConnectorImpl::NotifyRefreshView2() {
    PostMessageW(GetNotifyWindow(), WM_BL_REFRESH_VIEW, 5, 0);
}

void CBLConnectorImpl::NotifyRefreshView3() {
    PostMessageW(GetNotifyWindow(), WM_BL_REFRESH_VIEW, 5, 0);
}

HRESULT CBLConnectorImpl::GetProductCommandResult() {
    ScopedLock lock(stateLock_);
    return productCommandResult_;
}

void CBLConnectorImpl::KeyedDataCommand(const BLCommand& command) {
    platform::unique_variant value;
    if (command.code == 54) {
        serviceStateCache_.SetKeyedData(command.p1, *value.get(), E_NOTIMPL);
        return;
    }
    ScopedLock lock(serviceLock_);
    if (!controller_) return;
    platform::com_ptr<BLGate::IController2> extended;
    HRESULT hr = controller_->QueryInterface(BLGate::IID_IController2, extended.put_void());
    if (SUCCEEDED(hr)) {
        hr = extended->GetKeyedData(command.p1, value.put());
    } else {
        // A service without IController2 is reported as E_FAIL, whatever code the query returned.
        hr = E_FAIL;
    }
    lock.Unlock();
    // The extra interface pointer is released after the lock is left, as releasing a proxy can
    // itself call into the service.
    extended.reset();
    serviceStateCache_.SetKeyedData(command.p1, *value.get(), hr);
}

// Replaces both objects in one step under the lock, so no handler sees a new controller beside an
// old listener. Passing null detaches the service, and handlers that test controller_ then do
// nothing.
void CBLConnectorImpl::SetService(BLGate::IController* controller,
                                  BLGate::IEventListener* listener) {
    platform::com_ptr<BLGate::IController> newController(controller);
    platform::com_ptr<BLGate::IEventListener> newListener(listener);
    ScopedLock lock(serviceLock_);
    std::swap(controller_, newController);
    std::swap(listener_, newListener);
    // The old objects go with the locals, after the lock is left.
}

CConnectionCredentials CBLConnectorImpl::GetCredentials() {
    ScopedLock lock(stateLock_);
    return credentials_;
}

// The returned pointer holds its own reference, so the caller can use it without the lock even if
// ReleaseService clears the member meanwhile. It is null when nothing is connected.
platform::com_ptr<BLGate::IController> CBLConnectorImpl::GetController() {
    ScopedLock lock(serviceLock_);
    return controller_;
}

}  // namespace Orvex
