#include "com/result.h"

#include <new>

namespace platform {

HRESULT ResultFromCaughtException() noexcept {
    try {
        throw;
    } catch (const _com_error& error) {
        // A success code thrown as an error must not turn the failure into success.
        return FAILED(error.Error()) ? error.Error() : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace platform
