// Releasing a transfer medium.
#include "ole/data_object.h"

// Frees what a medium holds, through its release object when it has one, otherwise by its type,
// then clears it so a second call does nothing.
void ReleaseStgMedium(STGMEDIUM* pmedium) noexcept {
    if (pmedium == nullptr) return;
    if (pmedium->pUnkForRelease != nullptr) {
        pmedium->pUnkForRelease->Release();
    } else if (pmedium->tymed == TYMED_HGLOBAL && pmedium->hGlobal != nullptr) {
        GlobalFree(pmedium->hGlobal);
    } else if (pmedium->tymed == TYMED_ISTREAM && pmedium->pstm != nullptr) {
        pmedium->pstm->Release();
    }
    *pmedium = STGMEDIUM{};
}
