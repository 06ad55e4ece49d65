// The protection service's transfer channels (the channel of one stored object, the read
// channel of a packed object and the data pipe they hand out), its storages and its report
// store as they cross processes, in function table order.
#pragma once

#include "blgate/qb_storage.h"

#include "com/dispatch.h"
#include "com/guid.h"
#include "com/remoting.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace BLGate {

// {582526B6-085F-4E16-B870-CB1205C9C4E9}
inline constexpr IID IID_IFileTransferChannel = {
    0x582526B6, 0x085F, 0x4E16, {0xB8, 0x70, 0xCB, 0x12, 0x05, 0xC9, 0xC4, 0xE9}};
// {38DB6C3E-5D63-4ED2-BC65-DC177FD90218}
inline constexpr IID IID_IFileReadChannel = {
    0x38DB6C3E, 0x5D63, 0x4ED2, {0xBC, 0x65, 0xDC, 0x17, 0x7F, 0xD9, 0x02, 0x18}};
// Never asked for: a pipe is only handed out by a channel.
// {3E0C5B71-9D2A-4F4B-8E61-6A1B2C3D4E5F}
inline constexpr IID IID_IPipeData = {
    0x3E0C5B71, 0x9D2A, 0x4F4B, {0x8E, 0x61, 0x6A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};

// The bytes of one transfer. Read fills up to count bytes; 0 bytes with success ends the data.
// Write takes the whole buffer or fails.
struct IPipeData : IUnknown {
    // The base is IUnknown and not IDispatch, so Read takes table slot 3. The remoting code counts
    // from the first slot after IUnknown, which makes Read call 0 and Write call 1.
    virtual HRESULT Read(BYTE* buffer, ULONG count, ULONG* read) noexcept = 0;  // 3
    virtual HRESULT Write(const BYTE* buffer, ULONG count) noexcept = 0;        // 4
};

// The channel of one stored object, read from (restore) or written to (a new object).
struct IFileTransferChannel : IDispatch {
    // The slot numbers beside these methods, less the three of IUnknown, are the numbers that
    // FileTransferChannelProxy forwards with: slot 7 goes out as call 4 and slot 14 as call 11.
    // Moving or inserting a method here changes the table that both processes must agree on, so
    // the proxy and the remoting entry list have to change with it.
    virtual HRESULT Abort() noexcept = 0;                           // 7
    virtual HRESULT GetReadPipe(IPipeData** pipe) noexcept = 0;     // 8
    virtual HRESULT GetWritePipe(IPipeData** pipe) noexcept = 0;    // 9
    virtual HRESULT GetSecurityStream(BSTR* stream) noexcept = 0;   // 10
    virtual HRESULT PutSecurityStream(BSTR stream) noexcept = 0;    // 11
    virtual HRESULT Commit() noexcept = 0;                          // 12
    virtual HRESULT GetAttributes(ULONG* attributes) noexcept = 0;  // 13
    virtual HRESULT PutAttributes(ULONG attributes) noexcept = 0;   // 14
};

// The read channel of a packed object.
struct IFileReadChannel : IDispatch {
    // Slots 7 to 10 go out as calls 4 to 7 through FileReadChannelProxy, so the order here is part
    // of what crosses the process boundary.
    virtual HRESULT Abort() noexcept = 0;                    // 7
    virtual HRESULT GetPipe(IPipeData** pipe) noexcept = 0;  // 8
    virtual HRESULT GetSize(VARIANT* size) noexcept = 0;     // 9
    virtual HRESULT Close() noexcept = 0;                    // 10
};

}  // namespace BLGate

PLATFORM_INTERFACE(BLGate::IPipeData, IUnknown, BLGate::IID_IPipeData);
PLATFORM_INTERFACE(BLGate::IFileTransferChannel, IDispatch, BLGate::IID_IFileTransferChannel);
PLATFORM_INTERFACE(BLGate::IFileReadChannel, IDispatch, BLGate::IID_IFileReadChannel);

// ---- remoting: the storage and channel calls cross processes and computers

namespace BLGate::detail {

namespace remoting = ::platform::remoting;

// The pipe's two calls carry byte buffers sized by their count argument. Read asks the remote
// pipe for a larger piece than the caller did and serves the rest from memory, so that a
// remote restore of 4096-byte reads is not one round trip each.
class PipeDataProxy final : public remoting::Proxy<IPipeData> {
public:
    using Proxy::Proxy;
    // This is the least that a refill asks for. With 4096-byte reads, one full refill of 262144
    // bytes serves 64 of them before the next remote call.
    static constexpr ULONG kReadAhead = 256 * 1024;

    // Serves the caller from ahead_ and goes to the remote pipe only when that is used up. A call
    // may return fewer bytes than asked without the data being at its end: if 1000 bytes are left
    // and the caller wants 4096, it gets 1000, and the next call refills. Only 0 bytes with
    // success for a nonzero count means the end.
    HRESULT Read(BYTE* buffer, ULONG count, ULONG* read) noexcept override {
        if (read == nullptr) return E_POINTER;
        *read = 0;
        // A zero count succeeds before the buffer is checked, so a null buffer is accepted here.
        // The 0 it reports in *read says nothing about the end of the data.
        if (count == 0) return S_OK;
        if (buffer == nullptr) return E_POINTER;
        // The lock is held through the remote call as well, so that two concurrent readers cannot
        // both refill or take the same bytes. A second reader waits for as long as the first one's
        // round trip lasts.
        std::scoped_lock lock(mutex_);
        // An empty buffer with at_ at 0 also meets this test, so the first read, a read after a
        // failure and a read after the end all ask the remote pipe again.
        if (at_ == ahead_.size()) {
            // Emptying the buffer before the call keeps at_ and ahead_ consistent if the call
            // fails: no old bytes are served again, and the next Read starts with a new request.
            ahead_.clear();
            at_ = 0;
            // A count above kReadAhead is asked for as it is, a smaller one is raised to
            // kReadAhead, and both are capped at kMaxBytesValue, because DecodePipeRead rejects a
            // larger request as bad data.
            const ULONG ask =
                std::min<ULONG>(std::max(count, kReadAhead), remoting::kMaxBytesValue);
            const HRESULT hr = RemoteRead(ask);
            if (FAILED(hr)) return hr;
        }
        // When the refill brought no bytes, n is 0 and the caller sees the end of the data.
        // Otherwise n is at least 1, so an end is never reported while bytes are still held.
        const std::size_t n = std::min<std::size_t>(count, ahead_.size() - at_);
        std::memcpy(buffer, ahead_.data() + at_, n);
        at_ += n;
        *read = static_cast<ULONG>(n);
        return S_OK;
    }

    // Sends the buffer in pieces of at most kMaxBytesValue, one remote call after another. It
    // takes no lock and does not touch the read-ahead, so concurrent writers could have their
    // pieces interleaved.
    HRESULT Write(const BYTE* buffer, ULONG count) noexcept override {
        if (count != 0 && buffer == nullptr) return E_POINTER;
        ULONG done = 0;
        // The body runs once even for a count of 0, so an empty write still reaches the remote
        // pipe and returns its result.
        do {
            // For a count of twice the limit plus 10, the pieces are the limit, the limit and 10
            // bytes. Each piece travels with its own length, which DecodePipeWrite compares with
            // the bytes that came.
            const ULONG piece = std::min(count - done, remoting::kMaxBytesValue);
            const BYTE* bytes = buffer + done;
            // Call 1 is Write in the entry list registered for IPipeData. Both parameters are
            // inputs, so the second callback has nothing to take from the reply.
            const HRESULT hr = Core().Call(
                1,
                [&](capnp::List<remoting::wire::Value>::Builder args, remoting::Session&) {
                    args[0].setBytes(kj::arrayPtr(bytes, piece));
                    args[1].setUnsigned(piece);
                    return S_OK;
                },
                [](capnp::List<remoting::wire::Value>::Reader, remoting::Session&) {
                    return S_OK;
                });
            // A failure stops the loop at once. Pieces sent earlier have already been written to
            // the remote pipe and are not taken back, and the caller is not told how many there
            // were.
            if (FAILED(hr)) return hr;
            done += piece;
        } while (done < count);
        return S_OK;
    }

private:
    // Up to ask bytes from the remote pipe into ahead_; more than asked, or a count that is
    // not the length of the bytes, is bad stub data.
    HRESULT RemoteRead(ULONG ask) noexcept {
        // Copying the reply into ahead_ can throw bad_alloc. Since this method and Read are
        // noexcept, letting it out would end the process, so it is turned into a result here.
        try {
            return Core().Call(
                0,
                [ask](capnp::List<remoting::wire::Value>::Builder args, remoting::Session&) {
                    // Only the count, at position 1, is filled in. Positions 0 and 2 are outputs
                    // and must stay unset, because DecodePipeRead refuses the request unless both
                    // are NONE.
                    args[1].setUnsigned(ask);
                    return S_OK;
                },
                [this, ask](capnp::List<remoting::wire::Value>::Reader outs, remoting::Session&) {
                    // The reply keeps one place for each parameter: the bytes at 0 and the count
                    // read at 2. Position 1 belongs to the input count and is not looked at.
                    if (outs.size() != 3 || outs[0].which() != remoting::wire::Value::BYTES ||
                        outs[2].which() != remoting::wire::Value::UNSIGNED) {
                        return remoting::detail::kBadData;
                    }
                    const auto bytes = outs[0].getBytes();
                    if (outs[2].getUnsigned() != bytes.size() || bytes.size() > ask) {
                        return remoting::detail::kBadData;
                    }
                    // The bytes are copied because the reader only gives a view into the reply
                    // message, while ahead_ has to outlast this call and serve later reads.
                    ahead_.assign(bytes.begin(), bytes.end());
                    return S_OK;
                });
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // Guards ahead_ and at_, which change together.
    std::mutex mutex_;
    // Bytes already fetched from the remote pipe. Those before at_ have been handed to the caller,
    // the rest are still to be served.
    std::vector<BYTE> ahead_;
    // Never exceeds ahead_.size(); when the two are equal, nothing is left and the next Read
    // refills.
    std::size_t at_ = 0;
};

// The stub's side of Read: at most count bytes asked of the object, as many sent back as it
// says it gave, which may not be more than asked.
class PipeReadFrame final : public remoting::Frame {
public:
    // The whole buffer is allocated up front from the count in the request, which DecodePipeRead
    // has already limited. The pipe is held as a plain pointer without a reference of its own, so
    // the object must outlive the frame.
    PipeReadFrame(IPipeData* pipe, ULONG count) : pipe_(pipe), buffer_(count) {}
    HRESULT Invoke() noexcept override {
        ULONG got = 0;
        result = pipe_->Read(buffer_.data(), static_cast<ULONG>(buffer_.size()), &got);
        // A count beyond the buffer cannot be true, so a success that claims one is turned into a
        // failure and not passed on as data.
        if (SUCCEEDED(result) && got > buffer_.size()) result = remoting::detail::kBadData;
        got_ = got;
        return result;
    }
    // Fills the positions that RemoteRead checks. Bytes and count both come from got_, so they
    // agree: a pipe that gave 1000 bytes of 262144 asked sends back 1000 bytes and the number
    // 1000.
    HRESULT EncodeOuts(capnp::List<remoting::wire::Value>::Builder outs,
                       remoting::Session&) override {
        outs[0].setBytes(kj::arrayPtr(buffer_.data(), got_));
        outs[2].setUnsigned(got_);
        return S_OK;
    }

private:
    IPipeData* pipe_;
    std::vector<BYTE> buffer_;
    ULONG got_ = 0;
};

// The stub's side of Write. It owns a copy of the bytes, so the call does not depend on how long
// the request message lives; the pipe itself is a plain pointer that must outlive the frame.
class PipeWriteFrame final : public remoting::Frame {
public:
    PipeWriteFrame(IPipeData* pipe, std::vector<BYTE> bytes)
        : pipe_(pipe), bytes_(std::move(bytes)) {}
    HRESULT Invoke() noexcept override {
        // The length is taken from the vector and not from the count argument; DecodePipeWrite has
        // already made sure that the two are equal.
        result = pipe_->Write(bytes_.data(), static_cast<ULONG>(bytes_.size()));
        return result;
    }
    // Write has no output parameters, so there is nothing to put into the reply besides the
    // result.
    HRESULT EncodeOuts(capnp::List<remoting::wire::Value>::Builder, remoting::Session&) override {
        return S_OK;
    }

private:
    IPipeData* pipe_;
    std::vector<BYTE> bytes_;
};

// Turns a Read request into a frame ready to be invoked. The output positions must come as NONE
// and the count as an unsigned number, or the request is refused before the pipe is touched.
inline HRESULT DecodePipeRead(void* object, const remoting::MethodInfo&,
                              capnp::List<remoting::wire::Value>::Reader args, remoting::Session&,
                              kj::Own<remoting::Frame>* frame) noexcept {
    // Reading the message can throw kj::Exception and building the frame can throw bad_alloc. The
    // function is noexcept, so both have to become results here.
    try {
        if (args[0].which() != remoting::wire::Value::NONE ||
            args[1].which() != remoting::wire::Value::UNSIGNED ||
            args[2].which() != remoting::wire::Value::NONE ||
            args[1].getUnsigned() > remoting::kMaxBytesValue) {
            return remoting::detail::kBadData;
        }
        *frame = kj::heap<PipeReadFrame>(static_cast<IPipeData*>(object),
                                         static_cast<ULONG>(args[1].getUnsigned()));
        return S_OK;
    } catch (const kj::Exception&) {
        return remoting::detail::kBadData;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Turns a Write request into a frame that owns the bytes. A request of 10 bytes with a count of 12
// is refused as bad data, so the pipe is never given a length that does not match its buffer.
inline HRESULT DecodePipeWrite(void* object, const remoting::MethodInfo&,
                               capnp::List<remoting::wire::Value>::Reader args, remoting::Session&,
                               kj::Own<remoting::Frame>* frame) noexcept {
    try {
        if (args[0].which() != remoting::wire::Value::BYTES ||
            args[1].which() != remoting::wire::Value::UNSIGNED) {
            return remoting::detail::kBadData;
        }
        const auto bytes = args[0].getBytes();
        // The count must say how many bytes came.
        if (args[1].getUnsigned() != bytes.size()) return remoting::detail::kBadData;
        *frame = kj::heap<PipeWriteFrame>(static_cast<IPipeData*>(object),
                                          std::vector<BYTE>(bytes.begin(), bytes.end()));
        return S_OK;
    } catch (const kj::Exception&) {
        return remoting::detail::kBadData;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Describes Read's three parameters in declaration order. The 1 in the first one ties the byte
// buffer to parameter 1, the count. The hand-written decoder is named here because the generated
// handling of the other interfaces, Method<>, is not used for the pipe.
inline remoting::MethodInfo PipeReadEntry() {
    return {{{remoting::Direction::kOut, remoting::ParamKind::kBytes, nullptr, 1},
             {remoting::Direction::kIn, remoting::ParamKind::kUnsigned, nullptr},
             {remoting::Direction::kOut, remoting::ParamKind::kUnsigned, nullptr}},
            &DecodePipeRead};
}

// Write's counterpart: both parameters are inputs, and the bytes are again sized by parameter 1.
inline remoting::MethodInfo PipeWriteEntry() {
    return {{{remoting::Direction::kIn, remoting::ParamKind::kBytes, nullptr, 1},
             {remoting::Direction::kIn, remoting::ParamKind::kUnsigned, nullptr}},
            &DecodePipeWrite};
}

// Each method passes its arguments on unchanged under its position in the entry list registered
// for the interface below. The numbers start at 4 because the IDispatch methods take 0 to 3. A
// wrong number would reach a different method of the remote object.
class FileTransferChannelProxy final : public remoting::DispatchProxy<IFileTransferChannel> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT Abort() noexcept override { return Forward(4); }
    HRESULT GetReadPipe(IPipeData** pipe) noexcept override { return Forward(5, pipe); }
    HRESULT GetWritePipe(IPipeData** pipe) noexcept override { return Forward(6, pipe); }
    HRESULT GetSecurityStream(BSTR* stream) noexcept override { return Forward(7, stream); }
    HRESULT PutSecurityStream(BSTR stream) noexcept override { return Forward(8, stream); }
    HRESULT Commit() noexcept override { return Forward(9); }
    HRESULT GetAttributes(ULONG* attributes) noexcept override { return Forward(10, attributes); }
    HRESULT PutAttributes(ULONG attributes) noexcept override { return Forward(11, attributes); }
};

// Follows the same numbering, from Abort as call 4 to Close as call 7.
class FileReadChannelProxy final : public remoting::DispatchProxy<IFileReadChannel> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT Abort() noexcept override { return Forward(4); }
    HRESULT GetPipe(IPipeData** pipe) noexcept override { return Forward(5, pipe); }
    HRESULT GetSize(VARIANT* size) noexcept override { return Forward(6, size); }
    HRESULT Close() noexcept override { return Forward(7); }
};

// Calls 4 to 15 stand for table slots 7 to 18. The arguments are given to Forward in declaration
// order, with the output last, matching the signatures that the entry list is built from.
class QBStorageProxy final : public remoting::DispatchProxy<IQBStorage> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT AddFile(BSTR path) noexcept override { return Forward(4, path); }
    HRESULT DeleteObjects(VARIANT request) noexcept override { return Forward(5, request); }
    // The reserved methods are forwarded like the others, so their numbers stay taken and the
    // calls after them keep theirs.
    HRESULT Reserved9() noexcept override { return Forward(6); }
    HRESULT Clear() noexcept override { return Forward(7); }
    HRESULT RestoreObjects(VARIANT request, BSTR target, LONG mode, LONG flags,
                           BSTR* report) noexcept override {
        return Forward(8, request, target, mode, flags, report);
    }
    HRESULT Reserved12() noexcept override { return Forward(9); }
    HRESULT GetData(VARIANT request, VARIANT* data) noexcept override {
        return Forward(10, request, data);
    }
    HRESULT Open(VARIANT* summary) noexcept override { return Forward(11, summary); }
    HRESULT CreateUploadChannel(BSTR localName, IDispatch** channel) noexcept override {
        return Forward(12, localName, channel);
    }
    HRESULT OpenObjectChannel(VARIANT request, IDispatch** channel) noexcept override {
        return Forward(13, request, channel);
    }
    HRESULT Reserved17() noexcept override { return Forward(14); }
    HRESULT OpenPackedChannel(VARIANT request, IDispatch** channel) noexcept override {
        return Forward(15, request, channel);
    }
};

// Calls 4 to 9 stand for slots 7 to 12. The open methods return an IReport, an interface that has
// its own remoting registration below, so the report's own methods can be called across the
// boundary too.
class ReportManagerProxy final : public remoting::DispatchProxy<IReportManager> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT OpenEventReport(BSTR query, IReport** report) noexcept override {
        return Forward(4, query, report);
    }
    HRESULT OpenTaskReport(BSTR query, BSTR runId, IReport** report) noexcept override {
        return Forward(5, query, runId, report);
    }
    HRESULT OpenDetectReport(BSTR query, IReport** report) noexcept override {
        return Forward(6, query, report);
    }
    HRESULT Reserved10() noexcept override { return Forward(7); }
    HRESULT GetRunSettings(BSTR runId, VARIANT* settings) noexcept override {
        return Forward(8, runId, settings);
    }
    HRESULT GetRunParams(BSTR runId, VARIANT* params) noexcept override {
        return Forward(9, runId, params);
    }
};

// Calls 4 to 9 again, but counted within IReport's own list: call 4 is GetCount here and
// OpenEventReport on the report store.
class ReportProxy final : public remoting::DispatchProxy<IReport> {
public:
    using DispatchProxy::DispatchProxy;
    HRESULT GetCount(LONG* count) noexcept override { return Forward(4, count); }
    HRESULT GetRecords(LONG first, LONG count, VARIANT* records) noexcept override {
        return Forward(5, first, count, records);
    }
    HRESULT Clear() noexcept override { return Forward(6); }
    HRESULT DeleteRecords(VARIANT request) noexcept override { return Forward(7, request); }
    HRESULT GetData(VARIANT request, VARIANT* data) noexcept override {
        return Forward(8, request, data);
    }
    HRESULT GetSummary(VARIANT* summary) noexcept override { return Forward(9, summary); }
};

}  // namespace BLGate::detail

namespace BLGate {

// The four IDispatch entries that come first in each list below except the pipe's. Only
// GetTypeInfoCount is remoted; the other three hold positions 1 to 3, so that an interface's first
// own method lands on 4, the number its proxy uses. Dropping one would shift every later call.
#define BLGATE_STORAGE_DISPATCH_METHODS                                         \
    ::platform::remoting::Method<&IDispatch::GetTypeInfoCount>(),               \
        ::platform::remoting::NotRemoted(), ::platform::remoting::NotRemoted(), \
        ::platform::remoting::NotRemoted()

// The pipe derives from IUnknown, so its list has no dispatch entries: Read is at 0 and Write at
// 1, as PipeDataProxy calls them.
PLATFORM_REMOTE_INTERFACE(IPipeData, detail::PipeDataProxy, detail::PipeReadEntry(),
                          detail::PipeWriteEntry());
// The order must be that of the interface's declaration. PutAttributes, for example, is the eighth
// method after the four dispatch entries, hence position 11, the number its proxy forwards with.
PLATFORM_REMOTE_INTERFACE(IFileTransferChannel, detail::FileTransferChannelProxy,
                          BLGATE_STORAGE_DISPATCH_METHODS,
                          ::platform::remoting::Method<&IFileTransferChannel::Abort>(),
                          ::platform::remoting::Method<&IFileTransferChannel::GetReadPipe>(),
                          ::platform::remoting::Method<&IFileTransferChannel::GetWritePipe>(),
                          ::platform::remoting::Method<&IFileTransferChannel::GetSecurityStream>(),
                          ::platform::remoting::Method<&IFileTransferChannel::PutSecurityStream>(),
                          ::platform::remoting::Method<&IFileTransferChannel::Commit>(),
                          ::platform::remoting::Method<&IFileTransferChannel::GetAttributes>(),
                          ::platform::remoting::Method<&IFileTransferChannel::PutAttributes>());
PLATFORM_REMOTE_INTERFACE(IFileReadChannel, detail::FileReadChannelProxy,
                          BLGATE_STORAGE_DISPATCH_METHODS,
                          ::platform::remoting::Method<&IFileReadChannel::Abort>(),
                          ::platform::remoting::Method<&IFileReadChannel::GetPipe>(),
                          ::platform::remoting::Method<&IFileReadChannel::GetSize>(),
                          ::platform::remoting::Method<&IFileReadChannel::Close>());
// The reserved methods need entries as well. Without the one for Reserved9, Clear would move from
// position 7 to 6 and a forwarded Clear would arrive at RestoreObjects.
PLATFORM_REMOTE_INTERFACE(IQBStorage, detail::QBStorageProxy, BLGATE_STORAGE_DISPATCH_METHODS,
                          ::platform::remoting::Method<&IQBStorage::AddFile>(),
                          ::platform::remoting::Method<&IQBStorage::DeleteObjects>(),
                          ::platform::remoting::Method<&IQBStorage::Reserved9>(),
                          ::platform::remoting::Method<&IQBStorage::Clear>(),
                          ::platform::remoting::Method<&IQBStorage::RestoreObjects>(),
                          ::platform::remoting::Method<&IQBStorage::Reserved12>(),
                          ::platform::remoting::Method<&IQBStorage::GetData>(),
                          ::platform::remoting::Method<&IQBStorage::Open>(),
                          ::platform::remoting::Method<&IQBStorage::CreateUploadChannel>(),
                          ::platform::remoting::Method<&IQBStorage::OpenObjectChannel>(),
                          ::platform::remoting::Method<&IQBStorage::Reserved17>(),
                          ::platform::remoting::Method<&IQBStorage::OpenPackedChannel>());

// Positions 4 to 9, in the order that ReportProxy numbers them.
PLATFORM_REMOTE_INTERFACE(IReport, detail::ReportProxy, BLGATE_STORAGE_DISPATCH_METHODS,
                          ::platform::remoting::Method<&IReport::GetCount>(),
                          ::platform::remoting::Method<&IReport::GetRecords>(),
                          ::platform::remoting::Method<&IReport::Clear>(),
                          ::platform::remoting::Method<&IReport::DeleteRecords>(),
                          ::platform::remoting::Method<&IReport::GetData>(),
                          ::platform::remoting::Method<&IReport::GetSummary>());
// Reserved10 holds position 7 here, which keeps GetRunSettings at 8 and GetRunParams at 9.
PLATFORM_REMOTE_INTERFACE(IReportManager, detail::ReportManagerProxy,
                          BLGATE_STORAGE_DISPATCH_METHODS,
                          ::platform::remoting::Method<&IReportManager::OpenEventReport>(),
                          ::platform::remoting::Method<&IReportManager::OpenTaskReport>(),
                          ::platform::remoting::Method<&IReportManager::OpenDetectReport>(),
                          ::platform::remoting::Method<&IReportManager::Reserved10>(),
                          ::platform::remoting::Method<&IReportManager::GetRunSettings>(),
                          ::platform::remoting::Method<&IReportManager::GetRunParams>());

#undef BLGATE_STORAGE_DISPATCH_METHODS

}  // namespace BLGate
