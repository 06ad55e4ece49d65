// The path validator's scan.
#include "path_validator.h"

#include <cwctype>
#include <string_view>

namespace VLSTD::StringValidators {

namespace {

// Checks a typed path in two stages: tests on the whole text for length, blanks and masks, then a
// state machine that walks the characters and judges the path's shape. State says what may come
// next; Kind records which form the path has taken and so which rules apply to its components and
// its end. Some changes of state leave the index alone, so that the next state judges the same
// character again. Each outcome is stored in the validator object, so the error code must be read
// before the next call.
enum class State {
    Start,
    DriveLetter,
    BareDrive,
    FirstBackslash,
    Host,
    Port,
    AfterDrive,
    Component
};
enum class Kind { None, Network, Local, Relative, Url };

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsForbidden(wchar_t c) {
    return c == L'\t' || c == L'<' || c == L'>' || c == L'|' || c == L'"' || c == L':';
}
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// The length of a URL scheme prefix ("http://" and the like) at the start, 0 for none.
std::size_t UrlPrefix(std::wstring_view s) {
    for (std::wstring_view scheme : {L"http", L"ftp", L"file"}) {
        const std::size_t length = scheme.size() + 3;
        if (length > 10 || s.size() < length) continue;
        bool same = true;
        for (std::size_t i = 0; i < scheme.size() && same; ++i) {
            same = static_cast<wchar_t>(std::towlower(s[i])) == scheme[i];
        }
        if (same && s[scheme.size()] == L':' && IsSeparator(s[scheme.size() + 1]) &&
            IsSeparator(s[scheme.size() + 2])) {
            return length;
        }
    }
    return 0;
}

}  // namespace

template <class Char>
bool PathValidator<Char>::Fail(int code, int position) {
    errorCode_ = code;
    // Position -2 means leave the stored position alone, whereas -1 is stored like any other
    // value.
    if (position != -2) errorPosition_ = position;
    return false;
}

// Written for wide text; only that instance exists.
template <class Char>
bool PathValidator<Char>::Validate(const std::basic_string<Char>& text) {
    // The length is tested before trimming, so blanks at the ends count towards the limit.
    if (maxLength_ != 0 && text.size() > maxLength_) return Fail(9, -1);
    std::wstring_view s(text);
    if (flags_ & kTrimBlanks) {
        while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
        while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    }
    if ((flags_ & kAllowEmpty) && s.empty()) {
        errorCode_ = 0;
        return true;
    }
    const std::size_t firstMask = s.find_first_of(L"*?");
    if ((flags_ & kNoMasks) && firstMask != std::wstring_view::npos) {
        return Fail(8, static_cast<int>(firstMask));
    }
    if ((flags_ & kMaskInLastOnly) && firstMask != std::wstring_view::npos) {
        // A separator that ends the text does not count: "a*\" passes this test, while "a*\b"
        // fails with the position of the mask, 1.
        const std::size_t separator = s.find_first_of(L"\\/", firstMask + 1);
        if (separator != std::wstring_view::npos && separator + 1 != s.size()) {
            return Fail(14, static_cast<int>(firstMask));
        }
    }
    // The test for empty text is needed because a search in it also gives npos, which would look
    // like a path of masks only.
    if ((flags_ & kNoMasksOnly) && !s.empty() &&
        s.find_first_not_of(L"\\*?.") == std::wstring_view::npos) {
        const std::size_t slash = s.rfind(L'\\');
        // Only the last component decides: "*.*" is refused, but "*." and ".*" go on to the scan.
        const std::wstring_view last = slash == std::wstring_view::npos ? s : s.substr(slash + 1);
        // The position is not written for this code.
        if (last != L"*." && last != L".*") return Fail(12, -2);
    }

    State state = State::Start;
    Kind kind = Kind::None;
    std::size_t i = 0;
    if (flags_ & kAllowUrl) {
        if (const std::size_t prefix = UrlPrefix(s); prefix != 0) {
            // The scheme and its slashes are skipped, so the scan begins at the host name.
            i = prefix;
            state = State::Host;
            kind = Kind::Url;
        }
    }
    std::wstring host;
    std::wstring port;
    std::size_t componentLength = 0;
    const auto at = [](std::size_t index) { return static_cast<int>(index); };
    while (i < s.size()) {
        const wchar_t c = s[i];
        switch (state) {
            case State::Start:
                if (c == L'\\') {
                    if (flags_ & kNoNetwork) return Fail(1, at(i));
                    state = State::FirstBackslash;
                    ++i;
                } else if (IsAsciiLetter(c) && i + 1 < s.size() && !(flags_ & kNoDriveLetter)) {
                    // A letter is only a possible drive until the next character is seen. A lone
                    // letter has no next character and is taken as a component instead.
                    state = State::DriveLetter;
                    ++i;
                } else if (IsBlank(c)) {
                    return Fail(11, at(i));
                } else {
                    // The index stays put so that Component judges this character. A leading "/"
                    // therefore ends there as an empty component, code 10 at position 0.
                    state = State::Component;
                }
                continue;
            case State::DriveLetter:
                if (c == L':') {
                    state = (flags_ & kBareDrive) ? State::BareDrive : State::AfterDrive;
                    ++i;
                } else if ((flags_ & kNoRelative) && !(flags_ & kSingleName)) {
                    return Fail(6, at(i));
                } else {
                    state = State::Component;
                    // The letter was the start of a name, not a drive, so the scan goes back to
                    // count it: "ab" is read again from "a".
                    i = 0;
                }
                continue;
            case State::BareDrive:
                // More text follows the colon, so the drive is not bare and the same character
                // must now be a separator.
                state = State::AfterDrive;
                continue;
            case State::FirstBackslash:
                if (c != L'\\') return Fail(2, at(i));
                state = State::Host;
                ++i;
                continue;
            case State::Host:
                if (IsSeparator(c) || (kind == Kind::Url && c == L':')) {
                    if (host.empty()) return Fail(2, at(i));
                    // Masks in a host name are refused even when masks are otherwise allowed; the
                    // position reported is that of the character ending the host, not of the mask.
                    if (!(flags_ & kNoMasks) && host.find_first_of(L"*?") != std::wstring::npos) {
                        return Fail(3, at(i));
                    }
                    if (c == L':') {
                        state = State::Port;
                    } else {
                        // Setting the kind here keeps the components that follow from being taken
                        // for a relative path.
                        if (kind != Kind::Url) kind = Kind::Network;
                        state = State::Component;
                        componentLength = 0;
                    }
                } else if (IsForbidden(c)) {
                    return Fail(11, at(i));
                } else {
                    host += c;
                }
                ++i;
                continue;
            case State::Port:
                // Only digits are accepted and no range is checked; a separator is valid only
                // after at least one digit.
                if (c >= L'0' && c <= L'9') {
                    port += c;
                } else if (IsSeparator(c) && !port.empty()) {
                    state = State::Component;
                    componentLength = 0;
                } else {
                    return Fail(11, at(i));
                }
                ++i;
                continue;
            case State::AfterDrive:
                if (!IsSeparator(c)) return Fail(4, at(i));
                state = State::Component;
                kind = Kind::Local;
                componentLength = 0;
                ++i;
                continue;
            case State::Component:
                if (IsSeparator(c)) {
                    // This is reached with a relative path only when kSingleName let its first
                    // name through: "dir" passes, but "dir\x" fails at the separator.
                    if (kind == Kind::Relative && (flags_ & kNoRelative)) return Fail(6, at(i));
                    // Two separators in a row are refused here, so "C:\a\\b" gives code 10 at
                    // position 5.
                    if (componentLength == 0) return Fail(10, at(i));
                    componentLength = 0;
                } else if (IsForbidden(c)) {
                    return Fail(11, at(i));
                } else {
                    if (kind == Kind::None) {
                        // The kind is still unset only at the first character of a path with no
                        // drive, host or scheme, so the relative form is decided once.
                        if ((flags_ & kNoRelative) && !(flags_ & kSingleName)) {
                            return Fail(6, at(i));
                        }
                        kind = Kind::Relative;
                    }
                    ++componentLength;
                }
                ++i;
                continue;
        }
    }
    switch (state) {
        case State::Component:
            // A zero length here means that the text ended in a separator. Roots count too: with
            // this flag "C:\" fails at position 3.
            if ((flags_ & kNoTrailingSlash) && componentLength == 0) return Fail(13, at(i));
            errorCode_ = 0;
            return true;
        case State::BareDrive:
            errorCode_ = 0;
            return true;
        case State::Host:
            if (kind == Kind::Url && !host.empty()) {
                errorCode_ = 0;
                return true;
            }
            break;
        case State::Port:
            if (!port.empty()) {
                errorCode_ = 0;
                return true;
            }
            break;
        case State::Start:
        case State::DriveLetter:
        case State::FirstBackslash:
        case State::AfterDrive:
            break;
    }
    // The text ended too early, as with "", "\" or "C:" without kBareDrive. The code is 0 as on
    // success, so callers must go by the return value.
    return Fail(0, at(i));
}

template class PathValidator<wchar_t>;

}  // namespace VLSTD::StringValidators
