// The stand-in service in this process over a new temporary folder, and a console connection
// to it once Connect is called; all released and the folder removed at exit.
#pragma once

#include "connector/connector.h"
#include "connector/connector_registry.h"
#include "service/service.h"

#include "com/objbase.h"
#include "com/owners.h"
#include "controls/common_controls.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace bench_support {

// Owns the folder, the service, its controller and the optional connection. The constructor throws
// std::runtime_error when the folder or the service cannot be had.
class ServiceInProcess {
public:
    // The service's data in <temp>/<prefix>.XXXXXX/data; the rest of options as given.
    ServiceInProcess(const char* prefix, Orvex::Service::ServiceOptions options) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
        // mkdtemp replaces the X's in place, so the string holds the real folder name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("temp folder");
        root_ = pattern;
        // Both variables are set for the whole process, replacing earlier values, before the
        // service opens.
        setenv("SYSTEMROOT", "C:\\WINDOWS", 1);
        setenv("ZelkTarvoAppData", "C:\\ProgramData\\Tarvo", 1);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        InitCommonControls();
        // Replaces any data folder the caller put in options, keeping the data under the root that
        // the destructor removes.
        options.data_folder = root_ / "data";
        if (FAILED(Orvex::Service::Service::Open(options, &service_)) ||
            FAILED(service_->CreateController(BLGate::IID_IController, controller_.put_void()))) {
            throw std::runtime_error("service");
        }
    }
    // The order matters: the connection lets go of the service first, then the controller and the
    // service are released, and the folder goes last, once they no longer need its files. Without
    // a Connect call the connection is empty and the first step is skipped.
    ~ServiceInProcess() {
        if (connection_) connection_->GetImpl()->ReleaseService();
        connection_ = Orvex::ConnectionHolder();
        controller_.reset();
        service_.reset();
        // The error_code overload reports a failed removal without throwing, which would end the
        // program in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would remove the same folder a second time.
    ServiceInProcess(const ServiceInProcess&) = delete;
    ServiceInProcess& operator=(const ServiceInProcess&) = delete;

    // Hands the controller to the connection registered for that computer name; no event listener
    // is passed.
    void Connect(const wchar_t* computer) {
        connection_ = Orvex::CBLConnectorRegistry::Instance()->GetConnection(false, computer);
        connection_->GetImpl()->SetService(controller_.get(), nullptr);
    }

    const std::filesystem::path& root() const { return root_; }
    Orvex::Service::Service& service() const { return *service_; }
    BLGate::IController* controller() const { return controller_.get(); }
    // Empty until Connect has been called.
    const Orvex::ConnectionHolder& connection() const { return connection_; }

private:
    std::filesystem::path root_;
    std::shared_ptr<Orvex::Service::Service> service_;
    platform::com_ptr<BLGate::IController> controller_;
    Orvex::ConnectionHolder connection_;
};

}  // namespace bench_support
