// The scope editor's Init over settings, policy, templates and drives built from the input (a
// task of the kind the first byte picks; settings and policy as byte arrays of the input's own
// bytes or as built VARIANTs), then GetSettings: Init never fails for them, and the settings come
// back as an error text given unchanged or as a record of the task's kind that reads, the same
// on a second call.
#include "variant_builder.h"
#include "zelk_tree.h"

#include "datastruct/record_io.h"
#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/variant_helpers.h"
#include "ole/ole_control.h"
#include "settings/task_settings_ser.h"

#include "com/bstr.h"
#include "user/window.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using fuzzing::Require;
using platform::unique_variant;

template <class Record>
bool Reads(const VARIANT& blob) {
    Record record;
    return Orvex::detail::RecordFromBytes(
        blob, record, [](Record& r, const basalt::Serialization::IContainer& c) {
            Orvex::Settings::ReadRecord(r, c, Orvex::Settings::SettingsForm::kService);
        });
}

// A VARIANT of the next part of the input: its bytes as a byte array, or a built VARIANT.
void Part(const std::uint8_t*& data, std::size_t& size, VARIANT* out) {
    const std::uint8_t choice = size > 0 ? data[0] : 0;
    const std::size_t length = size > 1 ? std::min<std::size_t>(data[1], size - 2) : 0;
    const std::uint8_t* body = data + std::min<std::size_t>(size, 2);
    if (choice % 2 == 0) {
        Require(BinaryToVariant(std::vector<unsigned char>(body, body + length), out));
    } else {
        fuzzing::Builder(body, length).Build(out, 0);
    }
    const std::size_t used = std::min(size, length + 2);
    data += used;
    size -= used;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                        nullptr, nullptr, nullptr, nullptr);
    Require(parent != nullptr);
    const LONG types[] = {4097, 513, 8193, 8194, 8193};
    const std::uint8_t pick = size > 0 ? data[0] % 5 : 0;
    if (size > 0) {
        ++data;
        --size;
    }
    Orvex::TaskInfo info;
    info.PersistentInfo.Type = static_cast<Orvex::TaskType>(types[pick]);
    // The last choice: an on-demand task without an id of its own (historical settings).
    if (pick != 4) info.PersistentInfo.PersistentTaskId = GUID{1, 2, 3, {4}};
    unique_variant task;
    Require(Orvex::TaskInfoSerializer::ToVariant(info, task.get()));
    unique_variant settings, policy, templates, drives;
    Part(data, size, settings.get());
    Part(data, size, policy.get());
    fuzzing::Builder(data, size).Build(templates.get(), 0);
    fuzzing::Builder(data + size / 2, size - size / 2).Build(drives.get(), 0);

    platform::com_ptr<Orvex::IZELKTree> editor;
    Require(Orvex::TreePane::CreateZELKTree(Orvex::IID_IZELKTree, editor.put_void()) == S_OK);
    platform::com_ptr<IOleObject> object = editor.try_query<IOleObject>();
    RECT rect{0, 0, 780, 580};
    Require(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent, &rect) == S_OK);
    unique_variant password;
    Require(BinaryToVariant(std::vector<unsigned char>{1, 2}, password.get()));
    platform::unique_bstr empty(SysAllocString(L""));
    Require(editor->Init(1, *task.get(), *settings.get(), 1 + (size % 4), empty.get(), nullptr,
                         *templates.get(), *drives.get(), empty.get(), *password.get(), nullptr,
                         *policy.get()) == S_OK);
    unique_variant first, second;
    const HRESULT hr = editor->GetSettings(first.get());
    Require(editor->GetSettings(second.get()) == hr);
    if (SUCCEEDED(hr)) {
        if (settings->vt == VT_BSTR) {
            Require(first->vt == VT_BSTR &&
                    std::wstring(first->bstrVal) == std::wstring(settings->bstrVal));
        } else {
            const bool read =
                types[pick] == 4097  ? Reads<Orvex::Settings::OasSettings>(*first.get())
                : types[pick] == 513 ? Reads<Orvex::Settings::NetAppMonitorSettings>(*first.get())
                                     : Reads<Orvex::Settings::OdsSettings>(*first.get());
            Require(read);
            std::vector<unsigned char> a, b;
            Require(VariantToBinary(*first.get(), a) && VariantToBinary(*second.get(), b) &&
                    a == b);
        }
    }
    platform::com_ptr<IOleInPlaceObject> inPlace = editor.try_query<IOleInPlaceObject>();
    inPlace->InPlaceDeactivate();
    DestroyWindow(parent);
    return 0;
}
