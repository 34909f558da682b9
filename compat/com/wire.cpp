/*
 * Encodes and decodes the bytes of a call message and moves framed messages over a socket. Writer
 * appends little-endian integers, length-prefixed strings and variants to a growing buffer. Reader
 * walks a received frame with a cursor, bounds-checks every read and throws on malformed data.
 * Dispatch pointers are handed to an ObjectMarshal, which turns them into tagged object numbers on
 * the way out and back into objects on the way in. ReadFrame and WriteFrame add and check the
 * four-byte length around each message on the stream.
 */
#include "compat/com/wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace com::wire {
namespace {

[[noreturn]] void Bad(const char* what) { throw ComError(RPC_E_INVALID_DATA, std::string("Invalid data: ") + what); }

// Lists the types a value or an array element may carry on the wire; VT_VARIANT is allowed only as
// an array element type.
bool ScalarType(uint16_t t) {
    switch (t) {
        case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_DATE: case VT_BSTR:
        case VT_DISPATCH: case VT_BOOL: case VT_UI1:
            return true;
        default:
            return false;
    }
}

class FdStream : public Stream {
public:
    explicit FdStream(int fd) : fd_(fd) {}
    ~FdStream() override { ::close(fd_); }
    // recv and send may move fewer bytes than asked, so both loop until all n bytes are done and
    // retry on EINTR. A closed peer (a result of 0) or any other error returns false.
    bool Read(void* buf, size_t n) override {
        auto* p = static_cast<char*>(buf);
        while (n > 0) {
            ssize_t r = ::recv(fd_, p, n, 0);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            p += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    bool Write(const void* buf, size_t n) override {
        auto* p = static_cast<const char*>(buf);
        while (n > 0) {
            // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
            // SIGPIPE.
            ssize_t r = ::send(fd_, p, n, MSG_NOSIGNAL);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            p += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    void Shutdown() override { ::shutdown(fd_, SHUT_RDWR); }
    int fd() const override { return fd_; }

private:
    int fd_;
};

}  // namespace

// Little-endian: the low byte goes first, as Reader expects.
void Writer::U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}
void Writer::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}
void Writer::U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}
void Writer::F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U64(bits);
}
// Writes a 32-bit byte count, then the raw bytes with no terminator.
void Writer::Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    buf_.append(s);
}
void Writer::Id(const Guid& g) {
    auto b = g.Bytes();
    buf_.append(reinterpret_cast<const char*>(b.data()), b.size());
}

// Every value starts with its 16-bit type. An array then gives its dimension count, each
// dimension's lower bound and count, and its elements in stored column-major order, each written
// as a full variant with its own type. EMPTY and NULL carry only the type.
void Writer::Var(const Variant& v, ObjectMarshal& m) {
    U16(v.type());
    if (v.IsArray()) {
        const SafeArray& a = v.array();
        U8(static_cast<uint8_t>(a.dims()));
        for (const ArrayBound& b : a.bounds()) {
            I32(b.lower);
            U32(b.count);
        }
        for (const Variant& e : a.elements()) Var(e, m);
        return;
    }
    switch (v.type()) {
        case VT_I2: case VT_I4: case VT_UI1: case VT_BOOL:
            // All small integer kinds and booleans travel as 32 bits; a boolean goes as -1 or 0.
            I32(v.ToI4());
            break;
        case VT_DATE:
            F64(v.ToDate());
            break;
        case VT_BSTR:
            Str(v.text());
            break;
        case VT_DISPATCH: {
            // A null pointer is sent as tag kNull with id 0 without consulting the marshal.
            ObjTag tag = ObjTag::kNull;
            uint64_t id = 0;
            if (v.dispatch()) m.Export(v.dispatch(), &tag, &id);
            U8(static_cast<uint8_t>(tag));
            U64(id);
            break;
        }
        default:
            break;
    }
}

const void* Reader::Take(size_t n) {
    // Checks the remaining length before advancing, so a short message throws instead of reading
    // past the end. The returned pointer stays valid only as long as the referenced string does.
    if (left() < n) Bad("truncated message");
    const void* p = data_.data() + pos_;
    pos_ += n;
    return p;
}
uint8_t Reader::U8() { return *static_cast<const uint8_t*>(Take(1)); }
uint16_t Reader::U16() {
    auto p = static_cast<const uint8_t*>(Take(2));
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Reader::U32() {
    auto p = static_cast<const uint8_t*>(Take(4));
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{p[i]} << (8 * i);
    return v;
}
uint64_t Reader::U64() {
    auto p = static_cast<const uint8_t*>(Take(8));
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
    return v;
}
double Reader::F64() {
    uint64_t bits = U64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
std::string Reader::Str() {
    uint32_t n = U32();
    auto p = static_cast<const char*>(Take(n));
    return std::string(p, n);
}
Guid Reader::Id() { return Guid::FromBytes(static_cast<const uint8_t*>(Take(16))); }

Variant Reader::Var(ObjectMarshal& m, size_t depth) {
    // depth counts array nesting; each element of a VT_VARIANT array may itself be an array, so
    // the limit bounds the recursion.
    if (depth > kMaxNesting) Bad("nesting too deep");
    uint16_t t = U16();
    if (t & VT_ARRAY) {
        uint16_t elem = t & ~VT_ARRAY;
        if (!ScalarType(elem) && elem != VT_VARIANT) Bad("array element type");
        uint8_t dims = U8();
        if (dims == 0 || dims > kMaxArrayDims) Bad("array dimensions");
        std::vector<ArrayBound> bounds(dims);
        // For example, with 10 bytes left a count of 100 fails the check below, since 100 > 10/2 +
        // 1 = 6.
        uint64_t total = 1;
        for (ArrayBound& b : bounds) {
            b.lower = I32();
            b.count = U32();
            total *= b.count;
            // Every element takes at least two bytes, so a count beyond the message is a lie.
            if (total > left() / 2 + 1) Bad("array size");
        }
        SafeArray a(static_cast<VarType>(elem), bounds);
        std::vector<int32_t> index(dims);
        for (size_t d = 0; d < dims; ++d) index[d] = bounds[d].lower;
        // Elements are read in the order Writer emits them. The index advances like an odometer
        // whose first digit turns fastest, matching SafeArray's column-major layout: with bounds
        // {0,2},{0,2} it visits {0,0}, {1,0}, {0,1}, {1,1}.
        for (uint64_t n = 0; n < total; ++n) {
            Variant e = Var(m, depth + 1);
            // Typed arrays require each element to arrive with exactly the element type.
            if (elem != VT_VARIANT && e.type() != elem) Bad("array element");
            a.Put(index, e);
            for (size_t d = 0; d < dims; ++d) {
                if (++index[d] <= bounds[d].upper()) break;
                index[d] = bounds[d].lower;
            }
        }
        return Variant::Array(std::move(a));
    }
    switch (t) {
        case VT_EMPTY: return Variant();
        case VT_NULL: return Variant::Null();
        // I2 and UI1 are cut from the 32-bit value by a plain cast; a boolean is true for any
        // non-zero value.
        case VT_I2: return Variant::I2(static_cast<int16_t>(I32()));
        case VT_I4: return Variant::I4(I32());
        case VT_UI1: return Variant::UI1(static_cast<uint8_t>(I32()));
        case VT_BOOL: return Variant::Bool(I32() != 0);
        case VT_DATE: return Variant::Date(F64());
        case VT_BSTR: return Variant::Text(Str());
        case VT_DISPATCH: {
            auto tag = static_cast<ObjTag>(U8());
            uint64_t id = U64();
            // Tags other than the three known ones are refused before the marshal sees them.
            if (tag == ObjTag::kNull) return Variant::Dispatch(nullptr);
            if (tag != ObjTag::kSenderObject && tag != ObjTag::kReceiverObject) Bad("object tag");
            return Variant::Dispatch(m.Import(tag, id));
        }
        default:
            Bad("variant type");
    }
}

std::unique_ptr<Stream> MakeFdStream(int fd) { return std::make_unique<FdStream>(fd); }

bool ReadFrame(Stream& s, std::string* frame) {
    uint8_t len[4];
    if (!s.Read(len, 4)) return false;
    uint32_t n = uint32_t{len[0]} | (uint32_t{len[1]} << 8) | (uint32_t{len[2]} << 16) | (uint32_t{len[3]} << 24);
    // A zero or oversized length fails before any body is allocated or read.
    if (n == 0 || n > kMaxFrame) return false;
    frame->resize(n);
    return s.Read(frame->data(), n);
}

bool WriteFrame(Stream& s, const std::string& frame) {
    if (frame.empty() || frame.size() > kMaxFrame) return false;
    uint32_t n = static_cast<uint32_t>(frame.size());
    uint8_t len[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                      static_cast<uint8_t>(n >> 24)};
    // Length and body are joined so that the stream gets a single Write call.
    std::string all(reinterpret_cast<char*>(len), 4);
    all += frame;
    return s.Write(all.data(), all.size());
}

}  // namespace com::wire
