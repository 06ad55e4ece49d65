// The event text form as a trace reader receives it from the pipe: any bytes. A text that
// restores must write back to a text that restores to the same fields.
#include "logging/log_event.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool SameFields(const logging::log_event& a, const logging::log_event& b) {
    return a.level == b.level && a.time.time == b.time.time && a.time.millitm == b.time.millitm &&
           a.time.timezone == b.time.timezone && a.time.dstflag == b.time.dstflag &&
           a.ticks == b.ticks && a.thread_id == b.thread_id && a.process_id == b.process_id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string name, message;
    const bool has_message = logging::log_event::restore_message(text, name, message);
    logging::log_event event(name, message, 0);
    if (!logging::log_event::restore_from_buffer(event, text)) return 0;
    if (!has_message) std::abort();  // every full text form has a name and a message

    std::string written;
    if (!logging::log_event::copy_to_buffer(event, written)) std::abort();
    std::string name_again, message_again;
    if (!logging::log_event::restore_message(written, name_again, message_again) ||
        name_again != name || message_again != message) {
        std::abort();
    }
    logging::log_event again(name_again, message_again, 0);
    if (!logging::log_event::restore_from_buffer(again, written) || !SameFields(again, event)) {
        std::abort();
    }
    return 0;
}
