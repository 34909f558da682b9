/*
 * Runs Calc across the object transport. A fixture registers a factory for kCalcClsid before each
 * test, and after the test it stops the server and revokes the registration. Tests listen on a
 * Unix socket or on TCP with TLS and the shared secret, create proxies and check them with
 * ExerciseProxy. The process-wide object count, polled by WaitForObjects, shows that released and
 * disconnected objects are freed on the server. Further tests cover refused secrets, unknown
 * classes and malformed bytes, and the last one round-trips variants through the wire writer and
 * reader.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>

#include <thread>

#include "common/testsupport/temp_root.h"
#include "compat/com/activation.h"
#include "compat/com/class_factory.h"
#include "compat/com/client.h"
#include "compat/com/object_server.h"
#include "compat/com/tests/test_object.h"
#include "compat/com/tls.h"
#include "compat/com/wire.h"

using namespace com;
using comtest::Calc;

namespace {

class Transport : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown revokes the returned cookie; the factory makes a new Calc for each creation.
        cookie_ = classes::Register(comtest::kCalcClsid,
                                    MakeObject<FunctionFactory>(comtest::kCalcClsid,
                                                                [] { return Ptr<IDispatch>(MakeObject<Calc>()); }));
    }
    void TearDown() override {
        // The server is stopped first so that its connections and their objects go before the
        // class registration does.
        server_.Stop();
        classes::Revoke(cookie_);
    }
    // Waits until the server has dropped what the client released (the release has no reply).
    void WaitForObjects(int64_t count) {
        // Polls at most 500 times with 10 ms between, about five seconds, and stops early once the
        // count matches.
        for (int i = 0; i < 500 && lifetime::ObjectCount() != count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Checked after the loop so that a timeout fails the test with both counts shown.
        EXPECT_EQ(lifetime::ObjectCount(), count);
    }

    testsupport::TempRoot root_;
    ObjectServer server_;
    uint32_t cookie_ = 0;
};

void ExerciseProxy(const Ptr<IDispatch>& calc) {
    // An ASSERT inside a void helper only returns from this function; the calling test goes on.
    ASSERT_TRUE(IsProxy(calc.get()));
    std::vector<Variant> args = {Variant::I4(40), Variant::I4(2)};
    // The table spells the member Add; this call and the lowercase one in a later test rely on
    // names matching regardless of case.
    EXPECT_EQ(CallByName(calc.get(), "ADD", DISPATCH_METHOD, args), Variant::I4(42));
    std::vector<Variant> put = {Variant::Text("Příliš žluťoučký kůň")};
    CallByName(calc.get(), "Name", DISPATCH_PROPERTYPUT, put);
    std::vector<Variant> none;
    // Id 2 with a property get reads back the text written through the put of the same member.
    EXPECT_EQ(CallById(calc.get(), 2, DISPATCH_PROPERTYGET, none), Variant::Text("Příliš žluťoučký kůň"));
    // Arrays and in/out parameters travel both ways.
    Variant table = MakeTable(VT_BSTR, 0, {{Variant::Text("a"), Variant::Text("b")}}, 2);
    // The empty list has lower bound 1 and upper bound 0; after Swap the two values must come back
    // in swapped places.
    std::vector<Variant> swap = {table, MakeList(VT_I4, 1, {})};
    CallByName(calc.get(), "Swap", DISPATCH_METHOD, swap);
    EXPECT_EQ(swap[1], table);
    // The empty list keeps its bounds, 1 and 0, across the wire.
    EXPECT_EQ(swap[0].array().LowerBound(0), 1);
    EXPECT_EQ(swap[0].array().UpperBound(0), 0);
    // An exception on the server comes back with its description.
    try {
        CallByName(calc.get(), "Fail", DISPATCH_METHOD, none);
        // Reached only if no ComError comes back.
        FAIL();
    } catch (const ComError& e) {
        // The server's runtime_error arrives as E_UNEXPECTED carrying its message text.
        EXPECT_EQ(e.code(), E_UNEXPECTED);
        EXPECT_STREQ(e.what(), "Soubor nelze otevřít");
    }
    // An object handed out comes back to its server as itself.
    Variant child = CallByName(calc.get(), "Child", DISPATCH_METHOD, none);
    std::vector<Variant> same = {child};
    // Handed back to the server that made it, the child is seen as itself, so Same on the child
    // answers true.
    EXPECT_EQ(CallByName(child.dispatch().get(), "Same", DISPATCH_METHOD, same), Variant::Bool(true));
    // calc is a different object from the child, so the same argument gives false.
    EXPECT_EQ(CallByName(calc.get(), "Same", DISPATCH_METHOD, same), Variant::Bool(false));
}

}  // namespace

TEST_F(Transport, UnixSocketIsPrivateAndServesObjects) {
    // Listening creates the socket with mode 0600 inside a folder of mode 0700, as the stat calls
    // below check.
    auto path = LocalSocketPath("calc");
    server_.ListenUnix(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // One server per socket.
    ObjectServer second;
    // A second server on a path already being served is refused with ComError.
    EXPECT_THROW(second.ListenUnix(path), ComError);

    // Read before any object is made, so the later wait proves that everything made here was
    // freed.
    int64_t before = lifetime::ObjectCount();
    // Only kCalcClsid gets a local server entry; any other class gets none.
    SetLocalServerLookup([](const Guid& g) -> std::optional<LocalServer> {
        if (g == comtest::kCalcClsid) return LocalServer{"/nonexistent/calc", "calc"};
        return std::nullopt;
    });
    {
        // Asking for the local server context makes the object on the server, so ExerciseProxy
        // gets a proxy.
        Ptr<IDispatch> calc = CreateObject(comtest::kCalcClsid, {}, CLSCTX_LOCAL_SERVER);
        ExerciseProxy(calc);
    }
    // The block above has released calc, and the release gets no reply, so the count is polled.
    WaitForObjects(before);
    // Clears the process-wide lookup so that later tests do not see it.
    SetLocalServerLookup(nullptr);
}

TEST_F(Transport, DroppedConnectionReleasesTheClientsObjects) {
    auto path = LocalSocketPath("calc");
    server_.ListenUnix(path);
    int64_t before = lifetime::ObjectCount();
    HRESULT hr;
    std::string error;
    // On failure, hr and error tell why; the assert prints error.
    auto conn = ConnectUnix(path, &hr, &error);
    ASSERT_TRUE(conn) << error;
    Ptr<IDispatch> a, b;
    ASSERT_EQ(RemoteCreate(conn, comtest::kCalcClsid, &a, &error), S_OK);
    ASSERT_EQ(RemoteCreate(conn, comtest::kCalcClsid, &b, &error), S_OK);
    // Two objects now live on the server.
    WaitForObjects(before + 2);
    // The server goes away with the client still holding proxies: the objects go, the proxies fail.
    server_.Stop();
    WaitForObjects(before);
    std::vector<Variant> args = {Variant::I4(1), Variant::I4(2)};
    Variant r;
    ExcepInfo e;
    // Id 1 is Add; with the server gone, the proxy returns RPC_E_DISCONNECTED instead of a result.
    EXPECT_EQ(a->Invoke(1, DISPATCH_METHOD, args, &r, &e), RPC_E_DISCONNECTED);
}

TEST_F(Transport, UnknownClassIsRefusedWithoutAnObject) {
    auto path = LocalSocketPath("calc");
    server_.ListenUnix(path);
    HRESULT hr;
    std::string error;
    auto conn = ConnectUnix(path, &hr, &error);
    ASSERT_TRUE(conn);
    Ptr<IDispatch> obj;
    // A class id with no registration gives REGDB_E_CLASSNOTREG, leaves obj empty and explains
    // itself in error.
    EXPECT_EQ(RemoteCreate(conn, Guid::FromString("{00000000-0000-0000-0000-000000000001}"), &obj, &error),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(obj);
    EXPECT_NE(error.find("Cannot create"), std::string::npos);
}

TEST_F(Transport, TcpWithTlsAndTheSharedSecret) {
    // Port 0 lets the system pick a free port; ListenTcp returns the port it got.
    uint16_t port = server_.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(port, 0);
    struct stat st {};
    // Listening on TCP has made the shared secret file, with mode 0600.
    ASSERT_EQ(::stat(tls::SecretPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int64_t before = lifetime::ObjectCount();
    {
        // A host:port string as the second argument sends the creation to that TCP server.
        Ptr<IDispatch> calc = CreateObject(comtest::kCalcClsid, "127.0.0.1:" + std::to_string(port));
        ExerciseProxy(calc);
    }
    WaitForObjects(before);
}

TEST_F(Transport, TcpClientWithoutTheSecretIsRefused) {
    uint16_t port = server_.ListenTcp("127.0.0.1", 0);
    int64_t before = lifetime::ObjectCount();
    HRESULT hr;
    std::string error;
    // A wrong secret fails the proof: there is no connection, hr is E_ACCESSDENIED, and no object
    // is made on the server.
    auto conn = ConnectTcp("127.0.0.1", port, "not the secret", &hr, &error);
    EXPECT_FALSE(conn);
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_NE(error.find("shared secret"), std::string::npos) << error;
    EXPECT_EQ(lifetime::ObjectCount(), before);

    // A secret file that others may read is not used at all.
    ::chmod(tls::SecretPath().c_str(), 0644);
    Ptr<IDispatch> obj;
    // With mode 0644 the file fails the owner-only check of ReadSecret, so creation is denied and
    // the error names 0600.
    EXPECT_EQ(CreateInstanceEx(comtest::kCalcClsid, CLSCTX_SERVER, "127.0.0.1:" + std::to_string(port), &obj, &error),
              E_ACCESSDENIED);
    EXPECT_FALSE(obj);
    EXPECT_NE(error.find("0600"), std::string::npos) << error;
}

TEST_F(Transport, InProcessCreationNeedsNoServer) {
    // Without a context or server, creation happens in this process and gives the Calc itself, not
    // a proxy.
    Ptr<IDispatch> obj = CreateObject(comtest::kCalcClsid);
    EXPECT_FALSE(IsProxy(obj.get()));
    std::vector<Variant> args = {Variant::I4(1), Variant::I4(2)};
    // 1 + 2 through a lowercase name.
    EXPECT_EQ(CallByName(obj.get(), "add", DISPATCH_METHOD, args), Variant::I4(3));
}

TEST_F(Transport, MalformedMessagesDropOnlyTheirConnection) {
    auto path = LocalSocketPath("calc");
    server_.ListenUnix(path);
    // Connects a bare socket so that raw bytes reach the server without the protocol's own
    // greeting.
    auto rawConnect = [&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    };
    // Each entry is sent on a connection of its own.
    const std::string garbage[] = {
        std::string("\xff\xff\xff\x7f", 4),                          // length far beyond the limit
        std::string("\x05\x00\x00\x00\x01\x01\x00\x00\x00", 9),     // hello cut short
        std::string("\x09\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00", 13) +
            std::string("\x0b\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00\x00\x00\xff\xff", 15),  // invoke cut short
    };
    for (const std::string& g : garbage) {
        int fd = rawConnect();
        // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE in the test process.
        ASSERT_EQ(::send(fd, g.data(), g.size(), MSG_NOSIGNAL), static_cast<ssize_t>(g.size()));
        char buf[256];
        // Reads until recv returns 0 or an error, which happens once the server has closed the
        // connection.
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }  // the server closes the connection
        ::close(fd);
    }
    HRESULT hr;
    std::string error;
    // After all the bad connections, a normal one still creates an object, so only those
    // connections were dropped.
    auto conn = ConnectUnix(path, &hr, &error);
    ASSERT_TRUE(conn) << error;
    Ptr<IDispatch> obj;
    EXPECT_EQ(RemoteCreate(conn, comtest::kCalcClsid, &obj, &error), S_OK);
}

TEST(Wire, VariantsSurviveTheirByteFormAndLiesAreRefused) {
    // A marshal that refuses objects: any value that tried to carry an object would throw ComError
    // and fail the round trip.
    struct NoObjects : wire::ObjectMarshal {
        void Export(const Ptr<IDispatch>&, wire::ObjTag*, uint64_t*) override { throw ComError(E_FAIL); }
        Ptr<IDispatch> Import(wire::ObjTag, uint64_t) override { throw ComError(E_FAIL); }
    } m;
    // Bounds are given as lower bound and count: 7 by 48, indices 0..6 and 0..47, so {6, 47} is
    // the last cell.
    SafeArray grid(VT_BOOL, {{0, 7}, {0, 48}});
    grid.Put({6, 47}, Variant::Bool(true));
    // Lower bound -2 with three elements, indices -2, -1 and 0: the Null goes first, the Date
    // last, and -1 stays empty.
    SafeArray mixed(VT_VARIANT, {{-2, 3}});
    mixed.Put({-2}, Variant::Null());
    mixed.Put({0}, Variant::Date(36526.25));
    for (const Variant& v : {Variant(), Variant::Null(), Variant::I2(-5), Variant::I4(-70000), Variant::UI1(255),
                             Variant::Bool(true), Variant::Date(1.5), Variant::Text("Žluťoučký"),
                             Variant::Array(grid), Variant::Array(mixed), MakeTextList(1, {})}) {
        wire::Writer w;
        w.Var(v, m);
        wire::Reader r(w.data());
        // Each value's bytes must read back to an equal variant, with nothing left over.
        EXPECT_EQ(r.Var(m), v);
        EXPECT_TRUE(r.AtEnd());
    }
    // An array that claims more elements than the message holds.
    wire::Writer w;
    // The header of an I4 array with one dimension, lower bound 0 and a count of 1000000, but no
    // elements follow.
    w.U16(VT_ARRAY | VT_I4);
    w.U8(1);
    w.I32(0);
    w.U32(1000000);
    wire::Reader r(w.data());
    // The reader refuses the missing elements with ComError.
    EXPECT_THROW(r.Var(m), ComError);
    // An element of another type than the array's.
    wire::Writer w2;
    w2.U16(VT_ARRAY | VT_I4);
    w2.U8(1);
    w2.I32(0);
    w2.U32(1);
    // The single element is written as a text variant, not as an I4.
    w2.Var(Variant::Text("x"), m);
    wire::Reader r2(w2.data());
    EXPECT_THROW(r2.Var(m), ComError);
}
