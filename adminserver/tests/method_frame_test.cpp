/*
 * Tests the method frame that wraps the bodies of server classes. FramedRights builds a rights
 * list on frame::Run and frame::Guarded, and the tests call it directly, through IDispatch and
 * through the generated client. They cover argument conversion, the session guard, and how
 * exceptions become error results with error information. They also cover the bounds and shapes of
 * returned lists, the week grid, and the rule that calls from many threads run one at a time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include "adminserver/method_frame.h"
#include "adminserver/typelib/admserver_base.h"
#include "adminserver/typelib/admserver_client.h"
#include "common/codepage.h"

using namespace admserver;
namespace frame = admserver::frame;

namespace {

// A rights list built on the frame, as the classes of the server are.
class FramedRights : public MailRightsBase {
public:
    // When the guard fails, Guarded yields errMailIsNotInitialized without running the body, as
    // the guard test shows; otherwise the body's code is written to value.
    com::HRESULT SetRights(const com::Variant& userID, CMailRights rights, CError* value) override {
        return frame::Run([&] {
            *value = frame::Guarded([&] {
                lastId = frame::ArgText(userID);
                lastRights = frame::Low16(static_cast<int32_t>(rights));
                return CError::errOk;
            });
        });
    }
    com::HRESULT Load(CError* value) override {
        return frame::Run([&] {
            *value = CError::errMailIsNotInitialized;  // preset, kept when the body fails
            throw std::runtime_error("Chyba při čtení souboru MVYX.ACC");
        });
    }
    com::HRESULT get_LoginNames(com::Variant* value) override {
        return frame::Run([&] { *value = frame::TextList(names); });
    }
    com::HRESULT get_Count(int32_t* value) override {
        return frame::Run([&] {
            // inside counts the bodies running at this moment, and the yield gives another thread
            // a chance to enter, so maxInside would rise above 1 if Run let calls overlap.
            int now = ++inside;
            maxInside = std::max(maxInside.load(), now);
            std::this_thread::yield();
            *value = static_cast<int32_t>(names.size());
            --inside;
        });
    }

    std::string lastId;
    uint16_t lastRights = 0;
    std::vector<std::string> names;
    // Static, so all instances and threads share these counters; nothing resets them.
    static inline std::atomic<int> inside{0};
    static inline std::atomic<int> maxInside{0};
};

class MethodFrame : public ::testing::Test {
protected:
    // Each test starts with a session and its record, so the guard passes unless the test changes
    // it; TearDown leaves it failing.
    void SetUp() override { frame::SetGuardState(true, true); }
    void TearDown() override { frame::SetGuardState(false, false); }
};

}  // namespace

TEST_F(MethodFrame, TextArgumentsArriveInWindows1250CutTo255) {
    EXPECT_EQ(frame::ArgText(com::Variant::Text("Žluťoučký kůň")), "Žluťoučký kůň");
    EXPECT_EQ(frame::ArgText(com::Variant::Text("日本")), "??");
    EXPECT_EQ(frame::ArgText(com::Variant::I4(42)), "42");
    std::string longText(300, 'x');
    // Two two-byte UTF-8 letters sit at the front: ArgText counts the cut in characters, ArgBytes
    // in single bytes, and both come to 255.
    longText.replace(0, 2, "čš");
    std::string cut = frame::ArgText(com::Variant::Text(longText));
    EXPECT_EQ(common::CharCount(cut), 255u);
    EXPECT_EQ(frame::ArgBytes(com::Variant::Text(longText)).size(), 255u);
    EXPECT_EQ(frame::ArgBytes(com::Variant::Text("č"))[0], '\xE8');
    EXPECT_EQ(frame::CutField("ABCDEFGHI", 8), "ABCDEFGH");
    EXPECT_TRUE(frame::ArgBool(com::Variant::I4(1)));
    EXPECT_TRUE(frame::ArgBool(com::Variant::I4(-1)));
    EXPECT_EQ(frame::Low16(0x12345), 0x2345);
}

TEST_F(MethodFrame, GuardedCallGives241WithoutASessionAndTheCodeOtherwise) {
    auto rights = com::MakeObject<FramedRights>();
    IMailRightsClient client{com::Ptr<com::IDispatch>(rights.get())};
    // Without a session the body never runs, so lastId stays empty.
    frame::SetGuardState(false, false);
    EXPECT_EQ(client.SetRights(com::Variant::Text("00000002"), CMailRights::pvProxy), CError::errMailIsNotInitialized);
    EXPECT_EQ(rights->lastId, "");
    frame::SetGuardState(true, false);  // session without its record
    EXPECT_EQ(client.SetRights(com::Variant::Text("00000002"), CMailRights::pvProxy), CError::errMailIsNotInitialized);
    frame::SetGuardState(true, true);
    EXPECT_EQ(client.SetRights(com::Variant::Text("00000002"), static_cast<CMailRights>(0x12345)), CError::errOk);
    EXPECT_EQ(rights->lastId, "00000002");
    EXPECT_EQ(rights->lastRights, 0x2345);

    // The library's own test replaces the settable state once it is installed.
    frame::SetGuardHooks({[] { return false; }, [] { return true; }});
    // Installed hooks take precedence over the settable state: with one hook returning false the
    // guard fails even though SetUp set both flags, and clearing the hooks brings back the state's
    // answer.
    EXPECT_FALSE(frame::GuardPasses());
    frame::SetGuardHooks({});
    EXPECT_TRUE(frame::GuardPasses());
}

TEST_F(MethodFrame, ExceptionInAMethodBecomesTheErrorResultWithItsDescription) {
    auto rights = com::MakeObject<FramedRights>();
    // Called directly: a failed result, the error information kept, nothing thrown.
    CError code = CError::errOk;
    // Run catches the exception and returns E_UNEXPECTED; TakeErrorInfo hands out the description
    // once and is empty afterwards.
    EXPECT_EQ(rights->Load(&code), com::E_UNEXPECTED);
    EXPECT_EQ(code, CError::errMailIsNotInitialized);
    auto info = frame::TakeErrorInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->description, "Chyba při čtení souboru MVYX.ACC");
    EXPECT_FALSE(frame::TakeErrorInfo());

    // Called through IDispatch: DISP_E_EXCEPTION with the code and description.
    std::vector<com::Variant> none;
    com::Variant result;
    com::ExcepInfo excep;
    // Dispatch id 2 reaches Load, as the description shows, and the result variant still carries
    // the preset code, 241.
    EXPECT_EQ(rights->Invoke(2, com::DISPATCH_METHOD, none, &result, &excep), com::DISP_E_EXCEPTION);
    EXPECT_EQ(excep.code, com::E_UNEXPECTED);
    EXPECT_EQ(excep.description, "Chyba při čtení souboru MVYX.ACC");
    EXPECT_EQ(excep.source, "admserver.MailRights");
    EXPECT_EQ(result, com::Variant::I4(241));  // the preset code stays

    // An argument that cannot be converted fails the call the same way.
    std::vector<com::Variant> bad = {com::Variant::Text("00000001"), com::Variant::Text("many")};
    // The text "many" cannot be converted to what dispatch id 9 expects, so the exception code is
    // DISP_E_TYPEMISMATCH.
    EXPECT_EQ(rights->Invoke(9, com::DISPATCH_METHOD, bad, &result, &excep), com::DISP_E_EXCEPTION);
    EXPECT_EQ(excep.code, com::DISP_E_TYPEMISMATCH);
}

TEST_F(MethodFrame, OnlyAComErrorCarriesItsOwnFailureCode) {
    struct Case {
        std::function<void()> body;
        com::HRESULT expected;
        std::string description;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, com::E_UNEXPECTED, "Out of memory"},
        {[] { throw std::runtime_error("disk"); }, com::E_UNEXPECTED, "disk"},
        {[] { throw com::ComError(com::E_ACCESSDENIED, "denied"); }, com::E_ACCESSDENIED, "denied"},
        {[] { throw com::ComError(1, "positive"); }, com::E_UNEXPECTED, "positive"},
    };
    // A positive code is not a failure HRESULT, so it is replaced by E_UNEXPECTED while its
    // description is kept; bad_alloc gets the description "Out of memory".
    for (const Case& c : cases) {
        EXPECT_EQ(frame::Run(c.body), c.expected) << c.description;
        auto info = frame::TakeErrorInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->description, c.description);
    }
}

TEST_F(MethodFrame, ListsHaveTheirBoundsAndShapes) {
    com::Variant root = frame::TextList({"OFFICE1", "OFFICE2"}, frame::kRootLower);
    // kRootLower lists start at 1, so At({2}) is the second name; IntList starts at 0, so three
    // items end at 2.
    EXPECT_EQ(root.array().LowerBound(0), 1);
    EXPECT_EQ(root.array().At({2}).text(), "OFFICE2");
    com::Variant other = frame::IntList({7, 8, 9});
    EXPECT_EQ(other.array().LowerBound(0), 0);
    EXPECT_EQ(other.array().UpperBound(0), 2);
    EXPECT_EQ(other.type(), com::VT_ARRAY | com::VT_I4);

    for (int32_t lower : {frame::kRootLower, frame::kOtherLower}) {
        com::Variant empty = frame::TextList({}, lower);
        ASSERT_TRUE(empty.IsArray());
        // An empty list is still an array whose upper bound is one below its lower bound, for
        // example 0 for a lower bound of 1.
        EXPECT_EQ(empty.array().UpperBound(0), lower - 1);
    }
    EXPECT_TRUE(frame::BoolList({}).IsArray());

    com::Variant domains = frame::TextTable({{"OFFICE1", "firma.cz"}, {"OFFICE2", "firma.com"}}, 2);
    const com::SafeArray& a = domains.array();
    ASSERT_EQ(a.dims(), 2u);
    EXPECT_EQ(a.UpperBound(0), 1);
    EXPECT_EQ(a.UpperBound(1), 1);
    // The table is indexed column first: At({0, 1}) is column 0 of row 1, "OFFICE2", and At({1,
    // 0}) is column 1 of row 0.
    EXPECT_EQ(a.At({0, 1}).text(), "OFFICE2");
    EXPECT_EQ(a.At({1, 0}).text(), "firma.cz");
    EXPECT_EQ(frame::TextTable({}, 2).array().UpperBound(1), -1);

    auto rights = com::MakeObject<FramedRights>();
    rights->names = {"novak", "svoboda"};
    IMailRightsClient client{com::Ptr<com::IDispatch>(rights.get())};
    EXPECT_EQ(client.get_LoginNames(), frame::TextList({"novak", "svoboda"}));
    // ListTexts reads a list with any lower bound, here 5, and gives nothing for a value that is
    // not an array.
    EXPECT_EQ(*frame::ListTexts(frame::TextList({"a", "b"}, 5)), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(frame::ListTexts(com::Variant::Text("a")));
}

TEST_F(MethodFrame, WeekGridHasDaysAndHalfHours) {
    frame::WeekGrid grid{};
    // Cells are indexed day * 48 + half hour, so this is day 6, half hour 47; any non-zero byte
    // reads as true, which is why 5 in cell 0 comes back as 1.
    grid[6 * 48 + 47] = 1;
    grid[0] = 5;
    com::Variant v = frame::GridToVariant(grid);
    EXPECT_EQ(v.type(), com::VT_ARRAY | com::VT_BOOL);
    EXPECT_EQ(v.array().At({6, 47}), com::Variant::Bool(true));
    EXPECT_EQ(v.array().At({0, 0}), com::Variant::Bool(true));
    EXPECT_EQ(v.array().At({3, 10}), com::Variant::Bool(false));
    auto back = frame::VariantToGrid(v);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[0], 1);
    EXPECT_EQ((*back)[6 * 48 + 47], 1);
    // Any element type that converts to a boolean is taken; another shape is not.
    com::SafeArray ints(com::VT_I4, {{0, 7}, {0, 48}});
    ints.Put({2, 3}, com::Variant::I4(-1));
    EXPECT_EQ((*frame::VariantToGrid(com::Variant::Array(ints)))[2 * 48 + 3], 1);
    // A second dimension starting at 1 is rejected, as is the shape with the two dimensions
    // swapped.
    EXPECT_FALSE(frame::VariantToGrid(com::Variant::Array(com::SafeArray(com::VT_BOOL, {{0, 7}, {1, 48}}))));
    EXPECT_FALSE(frame::VariantToGrid(com::Variant::Array(com::SafeArray(com::VT_BOOL, {{0, 48}, {0, 7}}))));
    EXPECT_FALSE(frame::VariantToGrid(com::Variant::I4(1)));
}

TEST_F(MethodFrame, CallsOfManyClientsNeverOverlap) {
    auto rights = com::MakeObject<FramedRights>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            IMailRightsClient client{com::Ptr<com::IDispatch>(rights.get())};
            for (int i = 0; i < 200; ++i) client.get_Count();
        });
    for (auto& t : threads) t.join();
    // Four threads make 200 calls each; maxInside stays 1 only if Run lets one body run at a time.
    EXPECT_EQ(FramedRights::maxInside, 1);
}
