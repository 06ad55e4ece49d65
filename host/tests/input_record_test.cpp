// The page's input records: good ones become the records a person's input would, everything
// out of bounds is refused with the reason and without quoting the message.
#include "input_record.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Each kind of record turns into the INPUT records the UI thread queues.
TEST(ParseInputRecord, GoodRecordsBecomeInput) {
    // Button 2 is the right one. The point is passed on as it came, with its sign, although
    // MOUSEEVENTF_ABSOLUTE is set; it is not scaled to the 0 to 65535 range that SendInput uses
    // with that flag.
    ParsedRecord down = ParseInputRecord(R"({"t":"pointer","a":"down","x":40,"y":-5,"b":2})");
    ASSERT_TRUE(down.ok) << down.error;
    ASSERT_EQ(down.record.inputs.size(), 2u) << "a move to the point, then the button";
    EXPECT_EQ(down.record.inputs[0].mi.dwFlags, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE);
    EXPECT_EQ(down.record.inputs[0].mi.dx, 40);
    EXPECT_EQ(down.record.inputs[0].mi.dy, -5);
    EXPECT_EQ(down.record.inputs[1].mi.dwFlags, MOUSEEVENTF_RIGHTDOWN);

    // With no "b" field the left button is meant.
    ParsedRecord up = ParseInputRecord(R"({"t":"pointer","a":"up","x":1,"y":2})");
    ASSERT_TRUE(up.ok);
    EXPECT_EQ(up.record.inputs[1].mi.dwFlags, MOUSEEVENTF_LEFTUP);

    // The sign turns over: three steps from the page become -3 * 120 = -360, as Windows counts
    // rotation towards the user as negative. mouseData is unsigned, hence the cast before the
    // comparison.
    ParsedRecord wheel = ParseInputRecord(R"({"t":"pointer","a":"wheel","x":1,"y":2,"d":3})");
    ASSERT_TRUE(wheel.ok);
    EXPECT_EQ(wheel.record.inputs[1].mi.dwFlags, MOUSEEVENTF_WHEEL);
    EXPECT_EQ(static_cast<int>(wheel.record.inputs[1].mi.mouseData), -3 * WHEEL_DELTA);

    // The virtual key and the character travel together: wVk keeps 69, while wScan holds the
    // Cyrillic letter and KEYEVENTF_UNICODE marks that it is there. The "code" and "mods" fields
    // are accepted but add no input of their own.
    ParsedRecord key =
        ParseInputRecord(R"({"t":"key","vk":69,"code":"KeyE","ch":"у","down":false,"mods":1})");
    ASSERT_TRUE(key.ok) << key.error;
    ASSERT_EQ(key.record.inputs.size(), 1u);
    EXPECT_EQ(key.record.inputs[0].type, INPUT_KEYBOARD);
    EXPECT_EQ(key.record.inputs[0].ki.wVk, 69);
    EXPECT_EQ(key.record.inputs[0].ki.wScan, L'у') << "the layout's character is carried";
    EXPECT_EQ(key.record.inputs[0].ki.dwFlags, KEYEVENTF_KEYUP | KEYEVENTF_UNICODE);

    // A press without "ch" sets neither the key-up nor the Unicode flag, so the flags are 0.
    ParsedRecord bare = ParseInputRecord(R"({"t":"key","vk":35,"down":true})");
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(bare.record.inputs[0].ki.dwFlags, 0u);

    ParsedRecord resize = ParseInputRecord(R"({"t":"resize","w":1280,"h":720})");
    ASSERT_TRUE(resize.ok);
    EXPECT_EQ(resize.record.kind, InputRecord::Kind::kResize);
    EXPECT_EQ(resize.record.width, 1280);
    EXPECT_EQ(resize.record.height, 720);
}

// Every bound, and the reason given.
TEST(ParseInputRecord, BadRecordsAreRefused) {
    struct Case {
        std::string message;
        const char* error;
    };
    // Values are not converted to the type wanted: 1.5, "1" and a "down" of 1 are refused. The
    // emoji needs two UTF-16 units and so does not fit in wScan, which holds one. The byte 0xFF is
    // not valid UTF-8, so that message fails as JSON and not for its character. The last message
    // also has an overlong "ch", yet its size is the reason expected, so the length check has to
    // come before the character check.
    const Case cases[] = {
        {"", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {R"({"a":"down"})", "record without kind"},
        {R"({"t":"telepathy"})", "unknown record kind"},
        {R"({"t":"pointer","a":"down","x":1})", "pointer position out of range"},
        {R"({"t":"pointer","a":"down","x":1.5,"y":1})", "pointer position out of range"},
        {R"({"t":"pointer","a":"down","x":16385,"y":1})", "pointer position out of range"},
        {R"({"t":"pointer","a":"down","x":"1","y":1})", "pointer position out of range"},
        {R"({"t":"pointer","a":"down","x":1,"y":1,"b":3})", "pointer button out of range"},
        {R"({"t":"pointer","a":"drag","x":1,"y":1})", "unknown pointer action"},
        {R"({"t":"pointer","x":1,"y":1})", "pointer without action"},
        {R"({"t":"pointer","a":"wheel","x":1,"y":1,"d":21})", "wheel steps out of range"},
        {R"({"t":"pointer","a":"move","x":1,"y":1,"z":1})", "unknown field"},
        {R"({"t":"key","vk":0,"down":true})", "virtual key out of range"},
        {R"({"t":"key","vk":255,"down":true})", "virtual key out of range"},
        {R"({"t":"key","vk":65})", "key without down"},
        {R"({"t":"key","vk":65,"down":1})", "key without down"},
        {R"({"t":"key","vk":65,"down":true,"mods":16})", "modifiers out of range"},
        {R"({"t":"key","vk":65,"down":true,"ch":"ab"})", "character not one character"},
        {R"({"t":"key","vk":65,"down":true,"ch":""})", "character not one character"},
        {R"({"t":"key","vk":65,"down":true,"ch":"😀"})", "character not one character"},
        {R"({"t":"key","vk":65,"down":true,"ch":"\u0000"})", "character not one character"},
        {"{\"t\":\"key\",\"vk\":65,\"down\":true,\"ch\":\"\xff\"}", "not a JSON object"},
        {R"({"t":"key","vk":65,"down":true,"code":"Key A"})", "key code not plain"},
        {R"({"t":"key","vk":65,"down":true,"code":")" + std::string(33, 'A') + "\"}",
         "key code too long"},
        {R"({"t":"resize","w":319,"h":600})", "screen size out of range"},
        {R"({"t":"resize","w":800,"h":8193})", "screen size out of range"},
        {R"({"t":"resize","w":800})", "screen size out of range"},
        {"{\"t\":\"key\",\"vk\":65,\"down\":true,\"ch\":\"" + std::string(kMaxRecordBytes, 'a') +
             "\"}",
         "message too long"},
    };
    for (const Case& c : cases) {
        const ParsedRecord parsed = ParseInputRecord(c.message);
        EXPECT_FALSE(parsed.ok) << c.message;
        // Comparing the exact reason shows that a case was refused by the check it is aimed at and
        // not by another one.
        EXPECT_EQ(parsed.error, c.error) << c.message;
        // A refused record leaves no inputs behind, not even the move that would come before a bad
        // button.
        EXPECT_TRUE(parsed.record.inputs.empty());
    }
}

}  // namespace
}  // namespace host
