// The check of a typed path: network, drive, relative and URL forms, masks and forbidden
// characters, as the flags allow; it says what failed and where.
#pragma once

#include <string>

namespace VLSTD::StringValidators {

template <class Char>
class StringValidator {
public:
    virtual ~StringValidator() = default;
    // True when the text passes the check.
    virtual bool Validate(const std::basic_string<Char>& text) = 0;
};

template <class Char>
class PathValidator : public StringValidator<Char> {
public:
    static constexpr unsigned kNoNetwork = 0x001;        // a leading "\" is code 1
    static constexpr unsigned kNoDriveLetter = 0x002;    // a leading letter is never a drive
    static constexpr unsigned kNoRelative = 0x004;       // relative paths are code 6
    static constexpr unsigned kNoTrailingSlash = 0x008;  // a trailing separator is code 13
    static constexpr unsigned kSingleName = 0x010;       // with 0x004, a bare name passes
    static constexpr unsigned kNoMasks = 0x020;          // "*" or "?" anywhere is code 8
    static constexpr unsigned kNoMasksOnly = 0x040;      // a path of masks only is code 12
    static constexpr unsigned kAllowEmpty = 0x080;       // an empty (blank) path passes
    static constexpr unsigned kBareDrive = 0x100;        // a letter and colon alone pass
    static constexpr unsigned kTrimBlanks = 0x200;       // blanks at both ends are ignored
    static constexpr unsigned kAllowUrl = 0x400;         // http, ftp and file URLs pass
    static constexpr unsigned kMaskInLastOnly = 0x800;   // masks before a separator are code 14

    // maxLength 0: no limit.
    explicit PathValidator(unsigned flags = 0, unsigned maxLength = 0)
        : maxLength_(maxLength), flags_(flags) {}

    // True when the path passes; false with the error code and position (from the first
    // character kept) set. Success sets the code to 0 and leaves the position as it was.
    bool Validate(const std::basic_string<Char>& text) override;

    int errorCode() const noexcept { return errorCode_; }
    int errorPosition() const noexcept { return errorPosition_; }

private:
    bool Fail(int code, int position);

    int errorCode_ = 0;
    int errorPosition_ = -1;
    unsigned maxLength_;
    unsigned flags_;
};

extern template class PathValidator<wchar_t>;

}  // namespace VLSTD::StringValidators
