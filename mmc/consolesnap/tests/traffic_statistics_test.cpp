// The traffic statistics pages: their rows and counters in order, the highlighted rows drawn bold
// and coloured only while not zero, the error line once per failure, the timer that asks for the
// task's statistics and the reply that feeds the page, and the unpackers of the replies.
#include "traffic_statistics.h"

#include "list_test_support.h"
#include "snapcore_test_support.h"

#include "connector/connector.h"
#include "connector/task_list_cache.h"
#include "connector_testing/worker_seams.h"
#include "datastruct/record_io.h"
#include "datastruct/task_info.h"
#include "datastruct/variant_helpers.h"
#include "ui_host/display_list.h"

#include "com/owners.h"
#include "controls/list_view.h"
#include "testing/virtual_clock.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using snapcore_test::Cell;
using snapcore_test::Drawn;
using snapcore_test::ModelessSheet;
using snapcore_test::Pump;
using snapcore_test::Rows;
using snapcore_test::Utf8;
using std::chrono::milliseconds;

// Fills the nineteen counters with 101 to 119 in the order the mail record is packed, so a value
// seen later names its field: ObjectsScanned is 101, ThreatsDetected, the twelfth, 112 and
// ScannedOverImap 119. A field added to the record has to join the list at its packed position, or
// the numbers the tests expect shift.
Orvex::MailTrafficTaskStatistics NumberedMail() {
    Orvex::MailTrafficTaskStatistics r;
    ULONG n = 1;
    for (ULONG* c :
         {&r.Scan.ObjectsScanned, &r.Scan.ObjectsNotScanned, &r.Scan.InfectedDetected,
          &r.Scan.SuspiciousDetected, &r.Scan.Disinfected, &r.Scan.NotDisinfected,
          &r.Scan.Quarantined, &r.Scan.NotQuarantined, &r.Scan.PasswordProtected, &r.Scan.Corrupted,
          &r.Scan.ProcessingErrors, &r.Scan.ThreatsDetected, &r.Deleted, &r.NotDeleted, &r.BackedUp,
          &r.NotBackedUp, &r.ScannedOverSmtp, &r.ScannedOverPop3, &r.ScannedOverImap}) {
        *c = 100 + n++;
    }
    return r;
}

// Same scheme for the web record, but n starts at 0, so the seventeen counters run from 200 to
// 216. The range does not overlap the mail one, so a counter that ends up on the wrong page shows
// at once.
Orvex::WebTrafficTaskStatistics NumberedWeb() {
    Orvex::WebTrafficTaskStatistics r;
    ULONG n = 0;
    for (ULONG* c :
         {&r.Scan.ObjectsScanned, &r.Scan.ObjectsNotScanned, &r.Scan.InfectedDetected,
          &r.Scan.SuspiciousDetected, &r.Scan.Disinfected, &r.Scan.NotDisinfected,
          &r.Scan.Quarantined, &r.Scan.NotQuarantined, &r.Scan.PasswordProtected, &r.Scan.Corrupted,
          &r.Scan.ProcessingErrors, &r.Scan.ThreatsDetected, &r.PhishingDetected,
          &r.ResourcesChecked, &r.DownloadsBlocked, &r.ScannedOverHttp, &r.ScannedOverFtp}) {
        *c = 200 + n++;
    }
    return r;
}

TEST(TrafficStatistics, UnpackersReadTheCountersInKeyOrder) {
    platform::unique_variant mail;
    ASSERT_TRUE(Orvex::detail::RecordToBytes(NumberedMail(), mail.get(),
                                             Orvex::SerializeMailTrafficStatistics));
    std::array<ULONG, 19> mailCounters{};
    ASSERT_TRUE(Orvex::UnpackMailTrafficCounters(*mail.get(), mailCounters));
    // Slot i must hold 101 + i: slot 0 is ObjectsScanned with 101, slot 11 ThreatsDetected with
    // 112. A swap of two counters between packing and unpacking fails at both slots.
    for (std::size_t i = 0; i < mailCounters.size(); ++i) EXPECT_EQ(mailCounters[i], 101 + i);
    platform::unique_variant web;
    ASSERT_TRUE(Orvex::detail::RecordToBytes(NumberedWeb(), web.get(),
                                             Orvex::SerializeWebTrafficStatistics));
    std::array<ULONG, 17> webCounters{};
    ASSERT_TRUE(Orvex::UnpackWebTrafficCounters(*web.get(), webCounters));
    for (std::size_t i = 0; i < webCounters.size(); ++i) EXPECT_EQ(webCounters[i], 200 + i);
    // Another record, or no bytes at all, leave the counters as they were.
    std::array<ULONG, 17> kept{};
    // The other slots are zero, so a nonzero mark is needed to tell an untouched array from one
    // that was cleared before the unpacker gave up.
    kept[0] = 7;
    platform::unique_variant empty;
    EXPECT_FALSE(Orvex::UnpackWebTrafficCounters(*empty.get(), kept));
    EXPECT_EQ(kept[0], 7u);
}

// The fuzz target of the unpackers is seeded with a mail and a web record; this rebuilds the
// seeds and compares (SNAPCORE_UPDATE_GOLDEN=1 writes them anew).
TEST(TrafficStatistics, FuzzSeeds) {
    // The path is folded as text, without asking the disk, from this module's test data up to the
    // fuzz corpus.
    const std::filesystem::path folder =
        (std::filesystem::path(MODULE_TEST_DATA) /
         "../../../../fuzz/consolesnap/corpus/traffic_statistics_fuzz")
            .lexically_normal();
    platform::unique_variant mail;
    platform::unique_variant web;
    ASSERT_TRUE(Orvex::detail::RecordToBytes(NumberedMail(), mail.get(),
                                             Orvex::SerializeMailTrafficStatistics));
    ASSERT_TRUE(Orvex::detail::RecordToBytes(NumberedWeb(), web.get(),
                                             Orvex::SerializeWebTrafficStatistics));
    // The pairs borrow the variants' pointers, so mail and web have to outlive the loop. The names
    // double as the seeds' file names.
    for (const auto& [name, blob] : {std::pair{"mail", mail.get()}, std::pair{"web", web.get()}}) {
        std::vector<char> bytes;
        ASSERT_TRUE(VariantToBinary(*blob, bytes));
        // Built from the byte range and not from a C string, because the packed record may hold
        // zero bytes.
        const std::string actual(bytes.begin(), bytes.end());
        if (std::getenv("SNAPCORE_UPDATE_GOLDEN") != nullptr) {
            // The temporary stream closes at the end of this statement, so the new bytes are on
            // file before they are read back below. The stream does not create the folder.
            std::ofstream(folder / name, std::ios::binary) << actual;
        }
        std::ifstream in(folder / name, std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        const std::string stored((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, actual) << name;
    }
}

// The nineteen and the fifteen rows in order with their counters; Cancel hidden.
TEST(TrafficStatistics, RowsInOrder) {
    Orvex::CMailStatisticsPage mail({});
    // The page is a local object, so it must not delete itself when its window goes. It is also
    // declared before the sheet, which is therefore destroyed first.
    mail.SetAutoDelete(false);
    // Given before the page has a window: the counters have to be kept and shown once the list is
    // created.
    mail.SetStatistics(NumberedMail(), S_OK);
    Orvex::CWebTrafficStatPage web({});
    web.SetAutoDelete(false);
    web.SetStatistics(NumberedWeb(), S_OK);
    ModelessSheet sheet({&mail, &web});
    const HWND mailList = mail.GetDlgItem(282);
    wchar_t name[128] = {};
    GetDlgItemTextW(mail.m_hWnd, 266, name, 128);
    EXPECT_EQ(Utf8(name), "Проверка почтового трафика");
    // Rows follow the display order, not the packed one: the first row is the twelfth counter,
    // 112, and ObjectsScanned, packed first with 101, stands in row 15. POP3 (118) comes before
    // SMTP (117).
    EXPECT_EQ(Rows(mailList),
              "Обнаружено угроз = 112\n"
              "Обнаружено зараженных объектов = 103\n"
              "Обнаружено подозрительных объектов = 104\n"
              "Не вылечено = 106\n"
              "Не помещено на карантин = 108\n"
              "Не удалено = 114\n"
              "Не проверено = 102\n"
              "Не зарезервировано = 116\n"
              "Ошибок обработки = 111\n"
              "Вылечено = 105\n"
              "Помещено на карантин = 107\n"
              "Зарезервировано = 115\n"
              "Удалено = 113\n"
              "Защищено паролем = 109\n"
              "Поврежденных объектов = 110\n"
              "Проверено объектов = 101\n"
              "Проверено объектов по POP3-протоколу = 118\n"
              "Проверено объектов по SMTP-протоколу = 117\n"
              "Проверено объектов по IMAP-протоколу = 119\n");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet.get(), IDCANCEL)));
    // A property sheet creates a page's window when the page is first shown, so the web page has
    // to be selected before its controls can be read.
    PropSheet_SetCurSel(sheet.get(), nullptr, 1);
    Pump();
    ASSERT_NE(web.m_hWnd, nullptr);
    GetDlgItemTextW(web.m_hWnd, 266, name, 128);
    EXPECT_EQ(Utf8(name), "Постоянная проверка веб-трафика");
    // Fifteen rows from seventeen counters: 204 and 205, Disinfected and NotDisinfected, have no
    // row on the web page.
    EXPECT_EQ(Rows(web.GetDlgItem(282)),
              "Обнаружено угроз = 211\n"
              "Обнаружено зараженных объектов = 202\n"
              "Обнаружено подозрительных объектов = 203\n"
              "Обнаружено фишинг-ресурсов = 212\n"
              "Блокировано попыток загрузки = 214\n"
              "Не помещено на карантин = 207\n"
              "Не проверено = 201\n"
              "Ошибок обработки = 210\n"
              "Помещено на карантин = 206\n"
              "Защищено паролем = 208\n"
              "Поврежденных объектов = 209\n"
              "Проверено объектов = 200\n"
              "Проверено ресурсов = 213\n"
              "Проверено объектов по HTTP-протоколу = 215\n"
              "Проверено объектов по FTP-протоколу = 216\n");
}

// A counter 12 of 5 draws row 0 bold red; back to 0 it is drawn normal again. Row 3 of the web
// page is amber; rows past the highlighted ones never are.
TEST(TrafficStatistics, HighlightedRowsWhileNotZero) {
    Orvex::CMailStatisticsPage mail({});
    mail.SetAutoDelete(false);
    Orvex::MailTrafficTaskStatistics record;
    record.Scan.ThreatsDetected = 5;
    // A nonzero counter in row 3 of the mail page, which must still be drawn normal: being nonzero
    // is not enough, the row has to be one of the highlighted ones.
    record.Scan.NotDisinfected = 4;
    mail.SetStatistics(record, S_OK);
    {
        ModelessSheet sheet({&mail});
        const HWND list = mail.GetDlgItem(282);
        EXPECT_EQ(Drawn(list, L"Обнаружено угроз"), "bold #FF0000");
        // The value cell is drawn in the same style as the name cell.
        EXPECT_EQ(Drawn(list, L"5"), "bold #FF0000");
        EXPECT_EQ(Drawn(list, L"Не вылечено"), "normal #000000");
        EXPECT_EQ(Drawn(list, L"Обнаружено зараженных объектов"), "normal #000000");
        record.Scan.ThreatsDetected = 0;
        // Given while the list is on screen, so the row's style has to follow the new value
        // without the page being opened again.
        mail.SetStatistics(record, S_OK);
        EXPECT_EQ(Drawn(list, L"Обнаружено угроз"), "normal #000000");
        // Arriving statistics are not an edit by the user and must not mark the page as changed.
        EXPECT_FALSE(mail.IsDirty());
    }
    Orvex::CWebTrafficStatPage web({});
    web.SetAutoDelete(false);
    Orvex::WebTrafficTaskStatistics webRecord;
    // Row 3 of the web page, the amber one; InfectedDetected below is row 1, a red one. Row 0
    // stays at zero and so normal.
    webRecord.PhishingDetected = 2;
    webRecord.Scan.InfectedDetected = 1;
    web.SetStatistics(webRecord, S_OK);
    ModelessSheet sheet({&web});
    const HWND list = web.GetDlgItem(282);
    EXPECT_EQ(Drawn(list, L"Обнаружено фишинг-ресурсов"), "bold #C39705");
    EXPECT_EQ(Drawn(list, L"Обнаружено зараженных объектов"), "bold #FF0000");
    EXPECT_EQ(Drawn(list, L"Обнаружено угроз"), "normal #000000");
}

// Two failures in a row show the error line once; the next success brings the rows back.
TEST(TrafficStatistics, ErrorLineOncePerFailure) {
    Orvex::CMailStatisticsPage page({});
    page.SetAutoDelete(false);
    ModelessSheet sheet({&page});
    const HWND list = page.GetDlgItem(282);
    // Before any statistics arrive the page already lists its nineteen rows.
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 19);
    page.SetCounters({}, E_FAIL);
    // The error line has no value, hence nothing after the equals sign. The list's column header
    // is hidden along with the rows.
    EXPECT_EQ(Rows(list), "Не удалось получить данные. (неизвестная ошибка (0x80004005)) = \n");
    EXPECT_NE(GetWindowLongPtrW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER, 0);
    // Emptying the list behind the page's back makes a repeated error line visible: if the second
    // failure added it again, the count would be 1 and not 0.
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    page.SetCounters({}, E_FAIL);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0) << "the second failure adds nothing";
    Orvex::MailTrafficTaskStatistics record;
    record.Scan.ObjectsScanned = 3;
    // The list is empty at this point, so the success has to rebuild the rows and bring the header
    // back, not just update cells.
    page.SetStatistics(record, S_OK);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 19);
    EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER, 0);
    EXPECT_EQ(Utf8(Cell(list, 15, 1)), "3");
    page.Reset();
    EXPECT_EQ(Utf8(Cell(list, 15, 1)), "0");
}

// Timer 1 asks for the task's statistics with the page as reply window, every second for the
// local computer and every three for a remote one; the reply feeds the page, a failed one shows
// the error line.
class TrafficStatisticsFeed : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = snapcore_test::OwnConnection(L"traffic-stat-host");
        Orvex::TaskInfo info;
        info.PersistentInfo.PersistentTaskId = kTask;
        info.PersistentInfo.Type = static_cast<Orvex::TaskType>(0x1005);
        info.RuntimeInfo.RuntimeTaskId = kRun;
        // The page is handed the connection alone, so the task has to be in the connection's cache
        // beforehand. The hook below replies under the same two ids.
        connection_->GetImpl()->GetTaskListCache().AddOrUpdateTask(info);
        // Stands in for the service: whatever command the worker runs is counted and answered with
        // answer_ and result_ through the task cache.
        Orvex::testing::SetCommandHook(
            *connection_.operator->(),
            [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                // The hook runs on the worker while After reads and clears asked_ on the test's
                // thread.
                std::scoped_lock lock(mutex_);
                ++asked_;
                platform::unique_variant reply;
                Orvex::detail::RecordToBytes(answer_, reply.get(),
                                             Orvex::SerializeMailTrafficStatistics);
                // The packed record goes along even when result_ is a failure, so the page has to
                // go by the result and not by whether bytes came.
                impl->GetTaskListCache().SetTaskStatistics(kTask, kRun, *reply.get(), result_);
                static_cast<void>(command);
            });
    }
    // The hook captures this fixture, so it is removed before the fixture's members are destroyed.
    void TearDown() override { Orvex::testing::SetCommandHook(*connection_.operator->(), nullptr); }
    void Remote(bool remote) {
        Orvex::testing::SetConnectTarget(*connection_->GetImpl(), !remote,
                                         remote ? L"traffic-stat-host" : L"", false);
    }
    // Moves the clock, lets the worker run what the timer queued and delivers its reply.
    int After(milliseconds step) {
        clock_.Advance(step);
        Pump();
        // Bounded at 5000 polls of at least 1 ms, so a stuck worker ends in a failed expectation
        // and not in a hang.
        for (int i = 0; i < 5000 && Orvex::testing::QueuedCommands(*connection_.operator->()) != 0;
             ++i) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        // Leaves time for a command already taken off the queue to finish, so that the second Pump
        // can deliver its reply.
        std::this_thread::sleep_for(milliseconds(5));
        Pump();
        std::scoped_lock lock(mutex_);
        // Returns the requests of this step and starts the next one from zero.
        return std::exchange(asked_, 0);
    }

    static constexpr GUID kTask = {0x51, 0x52, 0x53, {1, 2, 3, 4, 5, 6, 7, 8}};
    static constexpr GUID kRun = {0x61, 0x62, 0x63, {1, 2, 3, 4, 5, 6, 7, 8}};
    platform::testing::VirtualClock clock_;
    Orvex::ConnectionHolder connection_;
    std::mutex mutex_;
    int asked_ = 0;
    Orvex::MailTrafficTaskStatistics answer_;
    HRESULT result_ = S_OK;
};

TEST_F(TrafficStatisticsFeed, TimerAndReply) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote);
        Remote(remote);
        Orvex::CMailStatisticsPage page(connection_);
        page.SetAutoDelete(false);
        ModelessSheet sheet({&page});
        const UINT period = remote ? 3000 : 1000;
        // Both passes share one connection and its cache. Different answers keep the remote pass
        // from succeeding on the 4 left over from the local one.
        answer_.Scan.ThreatsDetected = remote ? 9 : 4;
        // One millisecond short of the period, 999 or 2999, nothing may be asked; the next
        // millisecond brings exactly one request.
        EXPECT_EQ(After(milliseconds(period - 1)), 0);
        EXPECT_EQ(After(milliseconds(1)), 1);
        // RowCounter goes by row, so 0 is ThreatsDetected, although that counter is packed
        // twelfth.
        EXPECT_EQ(page.RowCounter(0), remote ? 9u : 4u);
        EXPECT_EQ(Utf8(Cell(page.GetDlgItem(282), 0, 1)), remote ? "9" : "4");
        result_ = E_ACCESSDENIED;
        // A whole further period gives one more request, so the timer repeats. The failed reply
        // then replaces the nineteen rows with the single error line.
        EXPECT_EQ(After(milliseconds(period)), 1);
        EXPECT_EQ(page.state(), E_ACCESSDENIED);
        EXPECT_EQ(SendMessageW(page.GetDlgItem(282), LVM_GETITEMCOUNT, 0, 0), 1);
        result_ = S_OK;
        // The timer must go on asking after a failure, otherwise the page could not recover by
        // itself.
        EXPECT_EQ(After(milliseconds(period)), 1);
        EXPECT_EQ(SendMessageW(page.GetDlgItem(282), LVM_GETITEMCOUNT, 0, 0), 19);
    }
}

}  // namespace
