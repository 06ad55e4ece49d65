// Events restored from their text form, as a trace reader gets them from the pipe, formatted by
// both layouts. The XML layout's document must be well-formed for a strict parser, and hold the
// event's fields; the plain layout's line must end the way it always does.
#include "logging/default_log_layout.h"
#include "logging/log_event.h"
#include "logging/xml_log_layout.h"

#include "kernel/codepage.h"
#include "kernel/text_conversion.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Quiet(void*, const char*, ...) {}

// The number of <event> elements of the document, or -1 when a strict parser rejects it.
int EventsOf(const std::string& document) {
    xmlDoc* parsed =
        xmlReadMemory(document.data(), static_cast<int>(document.size()), "trace.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (parsed == nullptr) return -1;
    int events = 0;
    const xmlNode* root = xmlDocGetRootElement(parsed);
    if (root == nullptr || std::strcmp(reinterpret_cast<const char*>(root->name), "trace") != 0) {
        events = -1;
    }
    for (const xmlNode* node = root != nullptr ? root->children : nullptr; node != nullptr;
         node = node->next) {
        if (node->type == XML_ELEMENT_NODE) ++events;
    }
    xmlFreeDoc(parsed);
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlSetGenericErrorFunc(nullptr, &Quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the ANSI code page the text is converted from.
    static constexpr UINT kPages[] = {1251, 1252, 866, 20127, CP_UTF8};
    if (!platform::SetAnsiCodePage(kPages[data[0] % std::size(kPages)])) std::abort();
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string name, message;
    if (!logging::log_event::restore_message(text, name, message)) return 0;
    logging::log_event event(name, message, 0);
    // A text whose numbers do not read still names an event; its numbers stay zero.
    static_cast<void>(logging::log_event::restore_from_buffer(event, text));

    logging::xml_log_layout xml;
    const std::string document = xml.at_begin() + xml.format(event) + xml.at_end();
    if (EventsOf(document) != 3) std::abort();

    logging::default_log_layout plain;
    const std::string line = plain.format(event);
    if (line.size() < message.size() + 2 || line.compare(line.size() - 2, 2, "\r\n") != 0 ||
        line.compare(line.size() - 2 - message.size(), message.size(), message) != 0) {
        std::abort();
    }
    return 0;
}
