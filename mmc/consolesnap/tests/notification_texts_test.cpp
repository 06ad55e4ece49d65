// The built-in notification templates by event type: the shared table, the two types whose user
// and administrator templates differ, and the types without a template.
#include "notification_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests compare whole template strings, with the percent-sign placeholders still unexpanded,
// so one changed space or full stop fails a case. Longer templates are built by appending to
// shorter ones, and the cases pair event types with the results for the shared, user and
// administrator lookups. These constants are initialised in the order they are written, so each
// must stay below the ones it uses. This one ends in a space because the verb follows directly.
const std::wstring kHead = L"Антивирус Велтроны на компьютере %FROM_COMPUTER% в %EVENT_TIME% ";
// One space follows the colon here. Templates with other spacing there, such as 0x100E with two
// spaces or 0x1302 with a space before the colon, have to start from kHead instead.
const std::wstring kPlain = kHead + L"сообщает: %EVENT_TYPE%.";
const std::wstring kUpdates = kPlain + L"  Обновления доступны по адресу:  %OBJECT%";
const std::wstring kStorageFull = kPlain + L"  Хранилище переполнено.";
const std::wstring kStorageLow = kPlain + L"  Свободное место в хранилище близко к исчерпанию.";
const std::wstring kObjectLeft =
    kPlain + L"  Имя объекта:  %OBJECT%.  Причина: %EVENT_REASON%.  Имя задачи:  %TASK_NAME%.";

// Every event type with a shared template gives it, to users and to administrators alike.
TEST(NotificationTexts, SharedTemplates) {
    struct Case {
        LONG type;
        std::wstring text;
    };
    // Types that share a wording are listed separately, so each number is looked up by itself:
    // 0x1027 and 0x102F both expect kStorageFull, yet either can fail alone.
    const Case cases[] = {
        {0x1005, kPlain},
        {0x1006, kPlain},
        {0x1007, kUpdates},
        {0x2023, kUpdates},
        {0x1009, kPlain + L"  Рекомендуется регулярно проводить полную проверку сервера."},
        {0x100E, kHead + L"сообщает:  %EVENT_TYPE%.  Обновление не выполнялось давно. Требуется "
                         L"срочно провести обновление баз приложения."},
        {0x100F,
         kHead + L"сообщает:  %EVENT_TYPE%.  Требуется провести обновление баз приложения."},
        {0x1013, kPlain + L"  Код ошибки:  %ERROR_CODE%. Подробности в журнале аудита."},
        {0x1015, kPlain + L"  Программные модули повреждены. Необходимо выполнить процедуру "
                          L"восстановления установки."},
        {0x1027, kStorageFull},
        {0x1028, kStorageLow},
        {0x102F, kStorageFull},
        {0x1030, kStorageLow},
        {0x1302, kHead + L"сообщает : %EVENT_TYPE%.  Рекомендуется регулярно проверять "
                         L"критические области компьютера."},
        {0x2008, kObjectLeft},
        {0x200A, kObjectLeft},
        {0x200C, kObjectLeft},
        {0x200E, kObjectLeft},
        {0x2012, kPlain + L"  Код ошибки:  %ERROR_CODE%. Имя задачи:  %TASK_NAME%.  Подробности в "
                          L"журнале выполнения соответствующей задачи."},
        {0x201B, kPlain + L"  Ресурс:  %OBJECT%.  Имя пользователя объекта: %USER_NAME%. Имя "
                          L"компьютера пользователя: %USER_COMPUTER%."},
        {0x2030, kUpdates},
        {0x2031, kPlain},
    };
    for (const Case& c : cases) {
        // The trace prints the type in decimal, so a failure for 0x1005 is reported as 4101. The
        // EXPECT checks do not stop the loop, and one run shows every wrong row.
        SCOPED_TRACE(c.type);
        EXPECT_EQ(DefaultNotificationText(c.type), c.text);
        EXPECT_EQ(DefaultUserNotificationText(c.type), c.text);
        EXPECT_EQ(DefaultAdminNotificationText(c.type), c.text);
    }
}

// A blocked host and a detected threat have templates of their own for each kind of message,
// none of them in the shared table.
TEST(NotificationTexts, UserAndAdministratorTemplates) {
    struct Case {
        LONG type;
        std::wstring user;
        std::wstring admin;
    };
    // The user text for 0x1040 cannot be built on kHead, because a colon follows the computer name
    // and the time comes later.
    const Case cases[] = {
        {0x1040,
         L"Антивирус Велтроны на компьютере %FROM_COMPUTER%: %EVENT_TYPE%. Имя компьютера: "
         L"%USER_COMPUTER%. Время блокирования: %EVENT_TIME%. Обратитесь к вашему системному "
         L"администратору.",
         kPlain + L" Имя компьютера: %USER_COMPUTER%.  Возможно, компьютер заражен."},
        {0x2002,
         L"Антивирус Велтроны заблокировал доступ к %OBJECT% на компьютере %FROM_COMPUTER% в "
         L"%EVENT_TIME%. Причина:  %EVENT_TYPE%. Тип угрозы:  %VIRUS_TYPE%:  %VIRUS_NAME%. Имя "
         L"пользователя объекта: %USER_NAME%. Имя компьютера пользователя объекта: "
         L"%USER_COMPUTER%.",
         kHead + L"сообщает:  %EVENT_TYPE%. Тип угрозы:  %VIRUS_TYPE%:  %VIRUS_NAME%.  Имя "
                 L"объекта:  %OBJECT%.  Имя пользователя объекта: %USER_NAME%. Имя компьютера "
                 L"пользователя: %USER_COMPUTER%."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(DefaultUserNotificationText(c.type), c.user);
        EXPECT_EQ(DefaultAdminNotificationText(c.type), c.admin);
        // The shared lookup must stay empty here, so a caller that needs text for these types has
        // to ask for the user or administrator one.
        EXPECT_EQ(DefaultNotificationText(c.type), L"");
    }
}

// Types without a template, near ones and the text numbers themselves included, give nothing.
TEST(NotificationTexts, UnknownTypesAreEmpty) {
    // 0x2001 and 0x2003 sit on either side of 0x2002, which catches a range test used in place of
    // an exact match. 0x11005 has the same low 16 bits as 0x1005, so a lookup that cut the type to
    // 16 bits would wrongly return kPlain.
    for (const LONG type : {0, -1, 0x1004, 0x1008, 0x1041, 0x2001, 0x2003, 0x11005, 762, 769}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(DefaultNotificationText(type), L"");
        EXPECT_EQ(DefaultUserNotificationText(type), L"");
        EXPECT_EQ(DefaultAdminNotificationText(type), L"");
    }
}

}  // namespace
