// The snap-in's part of the console file: the connection settings and list view state as a
// stream of fixed fields, strings and variant arrays, and the "/avserver:" option that puts
// another computer in place of the saved one.
#pragma once

#include "ole/stream.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "com/variant.h"
#include "kernel/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace Orvex {

// The list types whose column state the stream keeps, in stream order.
inline constexpr int kConsoleListTypes[] = {0, 1, 2, 4};
inline constexpr int kConsoleListCount = 4;

// A string field above this many bytes (terminator included) is refused as damaged
// (STG_E_DOCFILECORRUPT).
inline constexpr ULONG kConsoleStringMaxBytes = 0x100000;

// What the stream keeps, in stream order; the defaults are those of a new console document.
struct ConsoleStreamState {
    ULONG local = 1;
    ULONG displayMode = 2;  // the scan-scope editor's display mode of the connection
    platform::unique_bstr computer;
    platform::unique_bstr quarantineSorting;
    platform::unique_bstr backupSorting;
    platform::unique_bstr lastFolder;  // of the local file and folder dialogs
    // The column state of the list types of kConsoleListTypes, VT_EMPTY when none.
    platform::unique_variant listViews[kConsoleListCount];
    ULONG useCredentials = 0;
    platform::unique_bstr userName;  // the password is never kept
};

// Reads the fields of a console stream into *state (which is left as it was on an error of the
// first two fields). Fields that cannot be read keep their defaults, display mode 1 included; an
// array that fails ends the reading there. "/avserver:" on the command line replaces the
// computer and clears the local flag. Returns E_INVALIDARG for a null stream or target or below
// 8 bytes, the error of Stat or of the first two fields, else the result of the last folder.
// *filled (when given) tells whether *state was filled, as it is once the first two fields read.
[[nodiscard]] HRESULT LoadConsoleStream(IStream* stream, ConsoleStreamState* state,
                                        bool* filled = nullptr) noexcept;
// Writes every field of state; stops at the first failed write and returns its error.
[[nodiscard]] HRESULT SaveConsoleStream(IStream* stream, const ConsoleStreamState& state) noexcept;
// The size the console is told to expect: the computer's length plus 10.
ULARGE_INTEGER ConsoleStreamSizeMax(const ConsoleStreamState& state) noexcept;

// A string field: null for a count of 0, else the characters before the terminator. E_FAIL for
// a count of 1, an odd count, or fewer bytes than it names; STG_E_DOCFILECORRUPT above
// kConsoleStringMaxBytes. The target is freed first and null on failure; the stream then goes
// back to where the field began.
[[nodiscard]] HRESULT ReadStreamString(IStream* stream, BSTR* target) noexcept;
// A string field: count 0 for null, else its UTF-16 bytes and terminator.
[[nodiscard]] HRESULT WriteStreamString(IStream* stream, BSTR text) noexcept;

// A variant array field into a one-dimensional VARIANT array with lower bound 0 (empty for a
// count of 0). Objects are refused (E_INVALIDARG) and never created; a count above what the
// bytes left can hold fails with E_FAIL before anything is made. *target is VT_EMPTY on failure.
[[nodiscard]] HRESULT ReadVariantArray(IStream* stream, VARIANT* target) noexcept;
// VT_EMPTY as count 0, a one-dimensional VARIANT array as its elements; any other value as
// count 0, so that the fields after it keep their places.
[[nodiscard]] HRESULT WriteVariantArray(IStream* stream, const VARIANT& value) noexcept;

// What the quarantine and backup nodes tell the stream of their list control.
class IListSortingSource {
public:
    // The control's current sorting; false when the node has no list control now.
    virtual bool GetCurrentSorting(platform::unique_bstr* sorting) = 0;

protected:
    ~IListSortingSource() = default;
};

// The sorting to save: the live control's when the node (may be null) has one, else stored.
platform::unique_bstr PickListSorting(IListSortingSource* node, BSTR stored);

// The computer "/avserver:" names in the command line: the text after it up to the next blank
// or the end; none when the option (exact, in small letters) is absent.
std::optional<std::wstring> FindServerOverride(std::wstring_view commandLine);

}  // namespace Orvex
