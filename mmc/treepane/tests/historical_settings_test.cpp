// A task's last settings from "hsettings" rows as the controls read them: the first row only,
// by value or by reference, and no settings from an empty array, a row whose data is of another
// element type, or bytes that do not read.
#include "historical_settings.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/variant_helpers.h"
#include "listrows/row_decoders.h"
#include "settings/field_ser.h"
#include "settings/task_settings_ser.h"

#include "com/owners.h"
#include "com/safearray_view.h"
#include "com/variant.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Orvex::Rpt::HistTaskSettings;
using Orvex::Settings::OdsSettings;
using Orvex::Settings::OdsSettingsForReport;
using Orvex::TreePane::SettingsFromHistoryRows;

// An older report form: the plain task record with its own version.
std::vector<unsigned char> ReportBytes(ULONG time_limit) {
    OdsSettings settings;
    settings.UseLowPriorityProcess.value = time_limit % 2 == 0;
    auto area = boost::make_shared<OdsSettings::ScanArea>();
    area->AreaName = L"C:";
    area->ScanSettings.TimeLimit.value = time_limit;
    settings.ScanScope.value.push_back(area);
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::WriteRecord(settings, *tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

platform::unique_variant Row(const std::vector<unsigned char>& data) {
    HistTaskSettings record;
    record.rtid = L"run";
    record.time = 5;
    record.data = data;
    platform::unique_variant row;
    EXPECT_TRUE(Orvex::Rpt::RecordToRow(record, row.get()));
    return row;
}

// The row of data with its cell at index replaced by a copy of cell.
platform::unique_variant RowWithCell(const std::vector<unsigned char>& data, int index,
                                     const VARIANT& cell) {
    platform::unique_variant row = Row(data);
    platform::safearray_builder cells;
    EXPECT_EQ(cells.create(VT_VARIANT, 4), S_OK);
    SAFEARRAY* source = row.get()->parray;
    VARIANT* from = nullptr;
    EXPECT_EQ(SafeArrayAccessData(source, reinterpret_cast<void**>(&from)), S_OK);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(VariantCopy(&cells.data<VARIANT>()[i], i == index ? &cell : &from[i]), S_OK);
    }
    EXPECT_EQ(SafeArrayUnaccessData(source), S_OK);
    platform::unique_variant made;
    EXPECT_EQ(cells.move_into(made.get()), S_OK);
    return made;
}

// A row whose data cell is a byte array of unsigned bytes, as no writer makes it.
platform::unique_variant RowWithUnsignedData(const std::vector<unsigned char>& data) {
    platform::unique_variant cell;
    EXPECT_TRUE(BinaryToVariant(data, cell.get()));
    return RowWithCell({}, 3, *cell.get());
}

platform::unique_variant Rows(const std::vector<const VARIANT*>& rows) {
    platform::safearray_builder array;
    EXPECT_EQ(array.create(VT_VARIANT, rows.size()), S_OK);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(VariantCopy(&array.data<VARIANT>()[i], rows[i]), S_OK);
    }
    platform::unique_variant made;
    EXPECT_EQ(array.move_into(made.get()), S_OK);
    return made;
}

ULONG FirstLimit(const OdsSettingsForReport& form) {
    const auto& areas = form.Settings.ScanScope.value;
    return areas.empty() ? 0 : areas[0]->ScanSettings.TimeLimit.value;
}

}  // namespace

TEST(HistoricalSettings, FirstRowOnly) {
    const platform::unique_variant first = Row(ReportBytes(41));
    const platform::unique_variant second = Row(ReportBytes(42));
    const platform::unique_variant rows = Rows({first.get(), second.get()});
    OdsSettingsForReport form;
    ASSERT_TRUE(SettingsFromHistoryRows(*rows.get(), form));
    EXPECT_EQ(FirstLimit(form), 41u);
    EXPECT_TRUE(form.Environment.ExclusionRules.empty()) << "the older form's environment";

    // The same array by reference.
    SAFEARRAY* array = rows.get()->parray;
    VARIANT by_reference;
    VariantInit(&by_reference);
    by_reference.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
    by_reference.pparray = &array;
    OdsSettingsForReport referenced;
    ASSERT_TRUE(SettingsFromHistoryRows(by_reference, referenced));
    EXPECT_EQ(FirstLimit(referenced), 41u);
}

// Each way of having no settings leaves the target as it was.
TEST(HistoricalSettings, NoSettings) {
    const platform::unique_variant empty_rows = Rows({});
    const platform::unique_variant unsigned_first = RowWithUnsignedData(ReportBytes(41));
    const platform::unique_variant good = Row(ReportBytes(42));
    const platform::unique_variant unsigned_rows = Rows({unsigned_first.get(), good.get()});
    std::vector<unsigned char> damaged = ReportBytes(43);
    damaged.resize(damaged.size() / 2);
    const platform::unique_variant damaged_row = Row(damaged);
    const platform::unique_variant damaged_rows = Rows({damaged_row.get()});
    const platform::unique_variant no_data = Row({});
    const platform::unique_variant no_data_rows = Rows({no_data.get()});
    platform::unique_variant text;
    text.get()->vt = VT_BSTR;
    text.get()->bstrVal = SysAllocString(L"Не удалось получить данные.");
    const platform::unique_variant nothing;
    // A run id cell that converts to no text: the reader's conversion fails inside.
    platform::unique_variant bytes_cell;
    ASSERT_TRUE(BinaryToVariant(ReportBytes(44), bytes_cell.get()));
    const platform::unique_variant bad_rtid = RowWithCell(ReportBytes(44), 1, *bytes_cell.get());
    const platform::unique_variant bad_rtid_rows = Rows({bad_rtid.get()});
    struct Case {
        const char* label;
        const VARIANT* rows;
    };
    const Case cases[] = {
        {"empty array", empty_rows.get()},
        {"first data unsigned", unsigned_rows.get()},
        {"damaged bytes", damaged_rows.get()},
        {"no data", no_data_rows.get()},
        {"error text", text.get()},
        {"empty", nothing.get()},
        {"unconvertible run id", bad_rtid_rows.get()},
    };
    for (const Case& c : cases) {
        OdsSettingsForReport form;
        form.Settings.UseNubis.value = true;
        EXPECT_FALSE(SettingsFromHistoryRows(*c.rows, form)) << c.label;
        EXPECT_TRUE(form.Settings.UseNubis.value) << c.label;
    }
}
