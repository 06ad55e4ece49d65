// Hands arbitrary bytes to the on-demand report-pair reader as the controls reach it: the data of
// the first "hsettings" row, the second row holding the same bytes reversed. A read that fails
// leaves the pair as it was; one that succeeds reads the same pair from the bytes alone.
#include "historical_settings.h"

#include "listrows/row_decoders.h"

#include "com/owners.h"
#include "com/safearray_view.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

platform::unique_variant Row(std::vector<unsigned char> data) {
    Orvex::Rpt::HistTaskSettings record;
    record.rtid = L"run";
    record.data = std::move(data);
    platform::unique_variant row;
    Check(Orvex::Rpt::RecordToRow(record, row.get()));
    return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    const platform::unique_variant first = Row(bytes);
    const platform::unique_variant second =
        Row(std::vector<unsigned char>(bytes.rbegin(), bytes.rend()));
    platform::safearray_builder array;
    if (FAILED(array.create(VT_VARIANT, 2))) return 0;
    Check(SUCCEEDED(VariantCopy(&array.data<VARIANT>()[0], first.get())));
    Check(SUCCEEDED(VariantCopy(&array.data<VARIANT>()[1], second.get())));
    platform::unique_variant rows;
    Check(SUCCEEDED(array.move_into(rows.get())));

    Orvex::Settings::OdsSettingsForReport pair;
    pair.Settings.UseNubis.value = true;
    if (!Orvex::TreePane::SettingsFromHistoryRows(*rows.get(), pair)) {
        Check(pair.Settings.UseNubis.value);
        return 0;
    }
    Orvex::Settings::OdsSettingsForReport direct;
    Check(Orvex::Settings::ReadSettingsForReport(bytes, direct));
    Check(direct == pair);
    return 0;
}
