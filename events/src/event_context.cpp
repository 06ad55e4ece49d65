// The context classes: type ids, visitor dispatch, the copy to and from their records, and the
// context factory.
#include "events/event_context.h"

#include "events/event_context_data.h"
#include "product_error/product_error.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace Orvex::Events {
namespace {

using basalt::Serialization::IContainer;

// Visits context as a T when visitor implements EventContextVisitor<T>; false otherwise.
template <class T>
bool VisitAs(T& context, EventContextVisitorBase& visitor) {
    // The cast goes from the common visitor base to the interface for exactly this T, so a visitor
    // supports a context type simply by also deriving from EventContextVisitor<T>.
    auto* const typed = dynamic_cast<EventContextVisitor<T>*>(&visitor);
    if (typed == nullptr) return false;
    typed->Visit(context);
    return true;
}

template <class T>
boost::shared_ptr<EventContext> Make() {
    // The pointer converts to the base type but still destroys the object as a T.
    return boost::make_shared<T>();
}

}  // namespace

// The fallback for a context class without its own Accept: no visitor is called.
bool EventContext::Accept(EventContextVisitorBase& /*visitor*/) { return false; }

// Copies just the part that web and mail contexts share; their Serialize methods call it on the
// nested Parent record and add their own fields.
void TrafficMonitorEventContext::ToData(TrafficMonitorEventContextData& data) const {
    data.Text = Text;
    data.Value = Value;
}

void TrafficMonitorEventContext::FromData(const TrafficMonitorEventContextData& data) {
    Text = data.Text;
    Value = data.Value;
}

// This number must match the case in CreateEventContext that makes this class, or a stored context
// is rebuilt as another type. The same holds for each GetType below.
int WebTrafficEventContext::GetType() const { return 1; }

bool WebTrafficEventContext::Accept(EventContextVisitorBase& visitor) {
    // Repeated in each class because T is deduced from the static type of *this; an inherited
    // Accept would look for the base class's visitor.
    return VisitAs(*this, visitor);
}

void WebTrafficEventContext::Serialize(IContainer& container) const {
    WebTrafficEventContextData data;
    ToData(data.Parent);
    data.Value2 = Value2;
    data.Value3 = Value3;
    // Comes last, since it writes the record as filled so far.
    Write(data, container);
}

void WebTrafficEventContext::Deserialize(const IContainer& container) {
    WebTrafficEventContextData data;
    // Reads into a local record first, so if this throws, the context keeps its old values.
    Read(data, container);
    FromData(data.Parent);
    Value2 = data.Value2;
    Value3 = data.Value3;
}

int MailTrafficEventContext::GetType() const { return 2; }

bool MailTrafficEventContext::Accept(EventContextVisitorBase& visitor) {
    return VisitAs(*this, visitor);
}

void MailTrafficEventContext::Serialize(IContainer& container) const {
    MailTrafficEventContextData data;
    ToData(data.Parent);
    data.Value2 = Value2;
    data.Text2 = Text2;
    data.Text3 = Text3;
    data.Text4 = Text4;
    Write(data, container);
}

void MailTrafficEventContext::Deserialize(const IContainer& container) {
    MailTrafficEventContextData data;
    Read(data, container);
    FromData(data.Parent);
    Value2 = data.Value2;
    Text2 = data.Text2;
    Text3 = data.Text3;
    Text4 = data.Text4;
}

void NotificationErrorEventContext::Serialize(IContainer& container) const {
    NotificationContextData data;
    // Command stays at its default in the record; this pair serves notification contexts that have
    // nothing beyond Code.
    data.Code = Code;
    Write(data, container);
}

void NotificationErrorEventContext::Deserialize(const IContainer& container) {
    NotificationContextData data;
    Read(data, container);
    Code = data.Code;
}

int GeneralNotificationContext::GetType() const { return 3; }

bool GeneralNotificationContext::Accept(EventContextVisitorBase& visitor) {
    return VisitAs(*this, visitor);
}

int MailNotificationErrorEventContext::GetType() const { return 4; }

bool MailNotificationErrorEventContext::Accept(EventContextVisitorBase& visitor) {
    return VisitAs(*this, visitor);
}

int NetSendNotificationErrorEventContext::GetType() const { return 5; }

bool NetSendNotificationErrorEventContext::Accept(EventContextVisitorBase& visitor) {
    return VisitAs(*this, visitor);
}

int CmdNotificationErrorEventContext::GetType() const { return 6; }

bool CmdNotificationErrorEventContext::Accept(EventContextVisitorBase& visitor) {
    return VisitAs(*this, visitor);
}

void CmdNotificationErrorEventContext::Serialize(IContainer& container) const {
    NotificationContextData data;
    // Code is set again rather than through the base method, because that one would write a record
    // of its own without Command.
    data.Code = Code;
    data.Command = Command;
    Write(data, container);
}

void CmdNotificationErrorEventContext::Deserialize(const IContainer& container) {
    NotificationContextData data;
    Read(data, container);
    // The base Deserialize is not called, so Code has to be restored here too.
    Code = data.Code;
    Command = data.Command;
}

int TerminalNotificationErrorEventContext::GetType() const { return 7; }

bool TerminalNotificationErrorEventContext::Accept(EventContextVisitorBase& visitor) {
    return VisitAs(*this, visitor);
}

// Turns a type number and its record back into a context. With type 6, for example, it makes a
// CmdNotificationErrorEventContext, whose Deserialize then reads Code and Command. The record must
// have been written by the class that the number names.
boost::shared_ptr<EventContext> CreateEventContext(int type, const IContainer& record) {
    boost::shared_ptr<EventContext> context;
    switch (type) {
        case 1:
            context = Make<WebTrafficEventContext>();
            break;
        case 2:
            context = Make<MailTrafficEventContext>();
            break;
        case 3:
            context = Make<GeneralNotificationContext>();
            break;
        case 4:
            context = Make<MailNotificationErrorEventContext>();
            break;
        case 5:
            context = Make<NetSendNotificationErrorEventContext>();
            break;
        case 6:
            context = Make<CmdNotificationErrorEventContext>();
            break;
        case 7:
            context = Make<TerminalNotificationErrorEventContext>();
            break;
        default:
            // Any number outside 1 to 7, such as 0 or 8, ends here, so context is never null at
            // the call below.
            throw Orvex::ProductError(1002, "events\\eventcontext", 57, nullptr);
    }
    // A virtual call, so the class chosen above reads its own record layout. If it throws, the
    // shared pointer frees the half-built context and the caller receives only the exception.
    context->Deserialize(record);
    return context;
}

}  // namespace Orvex::Events
