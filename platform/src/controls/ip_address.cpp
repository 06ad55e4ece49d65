// The IP address control as one model of four fields; the focused field takes the keys.
#include "controls/ip_address.h"

#include "ui/control_base.h"

#include "controls/controls_internal.h"
#include "user/controls.h"
#include "user/cursor.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"

#include <array>
#include <string>

namespace platform::ui {
namespace {

constexpr int kFields = 4;

// digits holds at most three characters, all decimal, which is what lets std::stoi run on it
// without failing. Any new code that writes it must keep to this.
struct Field {
    std::wstring digits;  // empty: blank
    BYTE low = 0;
    BYTE high = 255;
    bool changed = false;  // by the user since the field was entered
};

struct IpAddress {
    std::array<Field, kFields> fields;
    // Index of the field that takes the keys, 0 to 3. Change it through MoveTo, so that the field
    // being left is reported.
    int current = 0;
    HFONT font = nullptr;
};

// Blank fields leave their place empty: 10, blank, 0, 1 gives "10..0.1", and four blanks give
// "...". Parse reads both back.
std::wstring Text(const IpAddress& ip) {
    std::wstring text;
    for (int i = 0; i < kFields; ++i) {
        if (i != 0) text += L'.';
        text += ip.fields[static_cast<std::size_t>(i)].digits;
    }
    return text;
}

// -1 stands for blank, which keeps it apart from a typed 0.
int ValueOf(const Field& f) { return f.digits.empty() ? -1 : std::stoi(f.digits); }

// A negative value blanks the field; any other is clamped to its range. With a range of 10 to 20,
// 5 is stored as "10".
void SetValue(Field& f, int value) {
    if (value < 0) {
        f.digits.clear();
        return;
    }
    f.digits =
        std::to_wstring(std::clamp(value, static_cast<int>(f.low), static_cast<int>(f.high)));
}

// IPN_FIELDCHANGED for a field the user changed; the parent's answer is kept in range.
void LeaveField(HWND hwnd, IpAddress& ip) {
    Field& f = ip.fields[static_cast<std::size_t>(ip.current)];
    if (!f.changed) return;
    // Cleared before the notification, so that if the parent's handler causes this field to be
    // left again, it is not reported twice.
    f.changed = false;
    NMIPADDRESS record{};
    record.iField = ip.current;
    record.iValue = ValueOf(f);
    SendNotify(hwnd, IPN_FIELDCHANGED, record.hdr);
    // The parent may have written another value into the record. In a field limited to 100, an
    // answer of 300 is cut to 255 and then clamped to 100; a negative answer blanks the field.
    if (record.iValue != ValueOf(f)) {
        SetValue(f, record.iValue > 255 ? 255 : record.iValue);
        NotifyParent(hwnd, EN_CHANGE);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

void MoveTo(HWND hwnd, IpAddress& ip, int field) {
    // Ignoring targets out of range lets callers pass current - 1 or current + 1 unchecked.
    if (field < 0 || field >= kFields || field == ip.current) return;
    // Must run before current changes, because LeaveField works on the current field.
    LeaveField(hwnd, ip);
    ip.current = field;
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Char(HWND hwnd, IpAddress& ip, wchar_t c) {
    Field& f = ip.fields[static_cast<std::size_t>(ip.current)];
    if (c >= L'0' && c <= L'9') {
        // Reached when the user returns to a full field. The digit is passed to the next field,
        // which may be full and pass it on again; the last field drops it, so the recursion ends.
        if (f.digits.size() == 3) {
            if (ip.current == kFields - 1) return;
            MoveTo(hwnd, ip, ip.current + 1);
            Char(hwnd, ip, c);
            return;
        }
        f.digits += c;
        // With a high of 255, "25" followed by 6 makes 256 and becomes "255". Only the upper bound
        // is checked here: with a low of 100, a check on each key would refuse the 1 of 150.
        if (std::stoi(f.digits) > f.high) {
            // Too large: the field takes its highest value, with a beep as the edit gives.
            MessageBeep(0xFFFFFFFF);
            f.digits = std::to_wstring(f.high);
        }
        f.changed = true;
        NotifyParent(hwnd, EN_CHANGE);
        InvalidateRect(hwnd, nullptr, TRUE);
        // A third digit completes the field. In the last field MoveTo ignores the move, so the
        // focus stays.
        if (f.digits.size() == 3) MoveTo(hwnd, ip, ip.current + 1);
        return;
    }
    if (c == L'.' || c == L' ') {
        // In a blank field the separator does nothing, so typing dots does not skip fields.
        if (!f.digits.empty()) MoveTo(hwnd, ip, ip.current + 1);
        return;
    }
    if (c == L'\b') {
        // Backspace in a blank field only steps back; it takes a second press to delete a digit
        // there.
        if (f.digits.empty()) {
            MoveTo(hwnd, ip, ip.current - 1);
            return;
        }
        f.digits.pop_back();
        f.changed = true;
        NotifyParent(hwnd, EN_CHANGE);
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    // Control characters below the space, such as Enter, are ignored without a beep.
    if (c >= L' ') MessageBeep(0xFFFFFFFF);
}

void Paint(HWND hwnd, const IpAddress& ip, HDC hdc) {
    ControlColors(hwnd, hdc, WM_CTLCOLOREDIT, COLOR_WINDOW);
    SelectControlFont(hwnd, hdc, ip.font);
    SetBkMode(hdc, TRANSPARENT);
    RECT client;
    GetClientRect(hwnd, &client);
    // FieldAt divides the same way, so clicks match the drawn cells. A client area 203 wide gives
    // four cells of 50, with 3 pixels left over at the right.
    const int width = (client.right - client.left) / kFields;
    for (int i = 0; i < kFields; ++i) {
        RECT cell{client.left + i * width, client.top, client.left + (i + 1) * width,
                  client.bottom};
        const std::wstring& digits = ip.fields[static_cast<std::size_t>(i)].digits;
        DrawTextW(hdc, digits.c_str(), -1, &cell, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        if (i + 1 < kFields) {
            // Six pixels centred on the border between two cells.
            RECT dot{cell.right - 3, cell.top, cell.right + 3, cell.bottom};
            DrawTextW(hdc, L".", 1, &dot, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        }
    }
}

int FieldAt(HWND hwnd, LPARAM lparam) {
    RECT client;
    GetClientRect(hwnd, &client);
    // The minimum of 1 avoids dividing by zero in a window under four pixels wide. The clamp sends
    // the leftover pixels at the right to the last field: at width 203, x = 201 gives 4, then 3.
    const int width = std::max<int>((client.right - client.left) / kFields, 1);
    return std::clamp(GET_X_LPARAM(lparam) / width, 0, kFields - 1);
}

// Sets all fields from code; EN_CHANGE when the text changed.
void SetAll(HWND hwnd, IpAddress& ip, const std::array<int, kFields>& values) {
    const std::wstring before = Text(ip);
    for (int i = 0; i < kFields; ++i) {
        Field& f = ip.fields[static_cast<std::size_t>(i)];
        SetValue(f, values[static_cast<std::size_t>(i)]);
        // Values set by code are not reported through IPN_FIELDCHANGED.
        f.changed = false;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    // Sent once, after all four fields are set, so a parent reading the address sees the final
    // one.
    if (Text(ip) != before) NotifyParent(hwnd, EN_CHANGE);
}

// "a.b.c.d" with blank fields allowed; false for anything else.
bool Parse(const wchar_t* text, std::array<int, kFields>& values) {
    // A null pointer is read as an empty string, which has no dots and so is refused.
    std::wstring s = text != nullptr ? text : L"";
    std::size_t at = 0;
    for (int i = 0; i < kFields; ++i) {
        // The last part takes all that remains, so a fifth number leaves a dot in it and fails the
        // digit check.
        const std::size_t end = i + 1 < kFields ? s.find(L'.', at) : s.size();
        if (end == std::wstring::npos) return false;
        const std::wstring part = s.substr(at, end - at);
        // The length limit also keeps std::stoi from overflowing. A part such as 999 passes here
        // and is clamped later by SetValue.
        if (part.size() > 3 || part.find_first_not_of(L"0123456789") != std::wstring::npos)
            return false;
        values[static_cast<std::size_t>(i)] = part.empty() ? -1 : std::stoi(part);
        at = end + 1;
    }
    return true;
}

LRESULT IpAddressProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        IpAddress* ip = AttachModel<IpAddress>(hwnd, message);
        if (ip == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case WM_GETDLGCODE:
                // Without these flags a dialog would use the arrow keys to move between controls.
                return DLGC_WANTCHARS | DLGC_WANTARROWS;
            case WM_GETTEXT:
                return CopyWindowText(Text(*ip), wparam, lparam);
            case WM_GETTEXTLENGTH:
                return static_cast<LRESULT>(Text(*ip).size());
            case WM_SETTEXT: {
                std::array<int, kFields> values{};
                // Parsing goes into a local array, so refused text leaves the fields as they were.
                if (!Parse(reinterpret_cast<LPCWSTR>(lparam), values)) return FALSE;
                SetAll(hwnd, *ip, values);
                return TRUE;
            }
            case WM_SETFONT:
                ip->font = reinterpret_cast<HFONT>(wparam);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(ip->font);
            case IPM_CLEARADDRESS:
                SetAll(hwnd, *ip, {-1, -1, -1, -1});
                return 0;
            case IPM_SETADDRESS: {
                // The first field is the highest byte: 0xC0A80001 sets 192, 168, 0 and 1, each
                // clamped to its field's range.
                const auto packed = static_cast<DWORD>(lparam);
                SetAll(hwnd, *ip,
                       {FIRST_IPADDRESS(packed), SECOND_IPADDRESS(packed), THIRD_IPADDRESS(packed),
                        FOURTH_IPADDRESS(packed)});
                return TRUE;
            }
            case IPM_GETADDRESS: {
                DWORD packed = 0;
                LRESULT filled = 0;
                // Blank fields count as 0 in the address, so only the returned count shows them:
                // 10, blank, 0, 1 gives 0x0A000001 and returns 3.
                for (int i = 0; i < kFields; ++i) {
                    const int value = ValueOf(ip->fields[static_cast<std::size_t>(i)]);
                    if (value >= 0) ++filled;
                    packed = (packed << 8) | static_cast<DWORD>(std::max(value, 0));
                }
                if (auto* out = reinterpret_cast<DWORD*>(lparam)) *out = packed;
                return filled;
            }
            case IPM_SETRANGE: {
                // The low byte is the lower bound and the next byte the upper, so 0x6400 means 0
                // to 100.
                const auto low = static_cast<BYTE>(lparam & 0xFF);
                const auto high = static_cast<BYTE>((lparam >> 8) & 0xFF);
                if (wparam >= kFields || low > high) return FALSE;
                Field& f = ip->fields[wparam];
                f.low = low;
                f.high = high;
                // Brings an existing value into the new range; a blank field stays blank.
                if (!f.digits.empty()) SetValue(f, ValueOf(f));
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            case IPM_SETFOCUS:
                SetFocus(hwnd);
                // The limit is applied before the cast, so a huge wparam selects the last field
                // instead of turning negative.
                MoveTo(hwnd, *ip, static_cast<int>(std::min<WPARAM>(wparam, kFields - 1)));
                return 0;
            case IPM_ISBLANK:
                for (const Field& f : ip->fields) {
                    if (!f.digits.empty()) return FALSE;
                }
                return TRUE;
            case WM_CHAR:
                Char(hwnd, *ip, static_cast<wchar_t>(wparam));
                return 0;
            case WM_KEYDOWN:
                if (wparam == VK_LEFT) MoveTo(hwnd, *ip, ip->current - 1);
                if (wparam == VK_RIGHT) MoveTo(hwnd, *ip, ip->current + 1);
                if (wparam == VK_HOME) MoveTo(hwnd, *ip, 0);
                if (wparam == VK_END) MoveTo(hwnd, *ip, kFields - 1);
                return 0;
            case WM_LBUTTONDOWN:
                SetFocus(hwnd);
                MoveTo(hwnd, *ip, FieldAt(hwnd, lparam));
                return 0;
            case WM_SETFOCUS:
                NotifyParent(hwnd, EN_SETFOCUS);
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_KILLFOCUS:
                // Comes first so that any correction by the parent is in place before
                // EN_KILLFOCUS.
                LeaveField(hwnd, *ip);
                NotifyParent(hwnd, EN_KILLFOCUS);
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
        }
        if (const auto painted =
                HandlePaint(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, *ip, hdc); })) {
            return *painted;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

}  // namespace

bool RegisterIpAddressClass() {
    return RegisterControlClass(WC_IPADDRESSW, &IpAddressProcedure, CS_DBLCLKS);
}

}  // namespace platform::ui
