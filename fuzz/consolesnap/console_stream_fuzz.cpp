// The console stream's reader over any bytes: no crash, no object made from a file's class,
// nothing larger than the input can hold, and what it read can be written again.
#include "console_stream.h"

#include "ole/stream.h"

#include "com/owners.h"
#include "com/safearray_view.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A character takes two bytes, so 20 input bytes can give a text of at most 10 characters. A null
// BSTR is an empty text and passes.
void CheckText(BSTR text, std::size_t size) {
    if (text != nullptr && SysStringLen(text) > size / 2) std::abort();
}

void CheckView(const VARIANT& view, std::size_t size) {
    if (view.vt == VT_EMPTY) return;
    if (view.vt != (VT_ARRAY | VT_VARIANT)) std::abort();
    platform::safearray_view elements;
    if (FAILED(elements.open(view.parray, 1, sizeof(VARIANT), VT_VARIANT))) std::abort();
    // Allows one element for each two input bytes: with 20 bytes, 10 elements pass and 11 abort.
    if (elements.size() * 2 > size) std::abort();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const VARIANT& element = elements.data<VARIANT>()[i];
        if (element.vt == VT_DISPATCH || element.vt == VT_UNKNOWN) std::abort();
        if ((element.vt & (VT_BYREF | VT_ARRAY | VT_VECTOR)) != 0) std::abort();
        if (element.vt == VT_BSTR) CheckText(element.bstrVal, size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::com_ptr<IStream> stream;
    // attach takes over the reference that SHCreateMemStream returns, without adding another.
    stream.attach(SHCreateMemStream(data, static_cast<UINT>(size)));
    if (!stream) return 0;
    Orvex::ConsoleStreamState state;
    const HRESULT hr = Orvex::LoadConsoleStream(stream.get(), &state);
    // Fewer than 8 bytes must be refused with exactly this code. From 8 bytes on either result is
    // allowed, and the state is checked even after a failed load.
    if (size < 8) {
        if (hr != E_INVALIDARG) std::abort();
        return 0;
    }
    for (BSTR text : {state.computer.get(), state.quarantineSorting.get(),
                      state.backupSorting.get(), state.lastFolder.get(), state.userName.get()}) {
        CheckText(text, size);
    }
    for (const platform::unique_variant& view : state.listViews) CheckView(*view.get(), size);

    platform::com_ptr<IStream> saved;
    saved.attach(SHCreateMemStream(nullptr, 0));
    // The result is ignored, as the state may come from a failed load; the call only has to
    // complete.
    if (saved) static_cast<void>(Orvex::SaveConsoleStream(saved.get(), state));
    return 0;
}
