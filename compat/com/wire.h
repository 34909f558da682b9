#pragma once
// The byte form of calls between a client and an object server. Every message is a frame: a
// 32-bit little-endian length followed by that many bytes; the first byte names the message.
// Variants travel as their type followed by their value; a dispatch pointer travels as a tagged
// object number (see ObjectMarshal). The layout is described in README.md.
#include <cstdint>
#include <memory>
#include <string>

#include "compat/com/dispatch.h"

namespace com::wire {

constexpr uint32_t kProtocolVersion = 1;
constexpr uint32_t kMaxFrame = 64u << 20;
constexpr size_t kMaxArrayDims = 8;
constexpr size_t kMaxNesting = 16;

enum class Msg : uint8_t {
    kHello = 1,
    kCreate = 2,
    kNames = 3,
    kInvoke = 4,
    kRelease = 5,
    kReply = 0x80,
};

// Object tags of a dispatch value.
enum class ObjTag : uint8_t {
    kNull = 0,
    kSenderObject = 1,    // an object in the sender's table
    kReceiverObject = 2,  // an object of the receiver's table coming back to it
};

class ObjectMarshal {
public:
    virtual ~ObjectMarshal() = default;
    virtual void Export(const Ptr<IDispatch>& obj, ObjTag* tag, uint64_t* id) = 0;
    virtual Ptr<IDispatch> Import(ObjTag tag, uint64_t id) = 0;
};

class Writer {
public:
    void U8(uint8_t v) { buf_.push_back(static_cast<char>(v)); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F64(double v);
    void Str(const std::string& s);
    void Id(const Guid& g);
    void Var(const Variant& v, ObjectMarshal& m);
    const std::string& data() const { return buf_; }

private:
    std::string buf_;
};

// Reading past the end or a malformed value throws ComError(RPC_E_INVALID_DATA).
class Reader {
public:
    explicit Reader(const std::string& data) : data_(data) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    double F64();
    std::string Str();
    Guid Id();
    Variant Var(ObjectMarshal& m, size_t depth = 0);
    bool AtEnd() const { return pos_ == data_.size(); }
    size_t left() const { return data_.size() - pos_; }

private:
    const void* Take(size_t n);
    const std::string& data_;
    size_t pos_ = 0;
};

// A byte stream (a socket, or a TLS session over one).
class Stream {
public:
    virtual ~Stream() = default;
    virtual bool Read(void* buf, size_t n) = 0;
    virtual bool Write(const void* buf, size_t n) = 0;
    // Wakes a reader blocked on the stream from another thread.
    virtual void Shutdown() = 0;
    // Keying material that both ends of this very session share (empty without TLS); a proof of the
    // shared secret bound to it cannot be replayed on another session.
    virtual std::string ChannelBinding() { return {}; }
    virtual int fd() const = 0;
};

// Owns the descriptor.
std::unique_ptr<Stream> MakeFdStream(int fd);

bool ReadFrame(Stream& s, std::string* frame);
bool WriteFrame(Stream& s, const std::string& frame);

}  // namespace com::wire
