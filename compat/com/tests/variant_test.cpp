/*
 * Checks Variant conversions, SafeArray bounds and indexing, and Guid text parsing against fixed
 * examples. A conversion that fails must throw ComError with the matching code; the code helper
 * turns that code into a return value so that each case fits on one line.
 */
#include <gtest/gtest.h>

#include "compat/com/variant.h"

using namespace com;

TEST(Variant, ConversionsBetweenScalars) {
    // Spaces around the number are ignored.
    EXPECT_EQ(Variant::Text(" 42 ").ToI4(), 42);
    // The comma is taken as the decimal separator.
    EXPECT_EQ(Variant::Text("2,5").ToI4(), 2);  // half to even
    // By the same rounding rule, 3.5 goes up to the even 4.
    EXPECT_EQ(Variant::Text("3.5").ToI4(), 4);
    // True converts to -1, and any nonzero number converts back to true.
    EXPECT_EQ(Variant::Bool(true).ToI4(), -1);
    EXPECT_EQ(Variant::I4(-1).ToBool(), true);
    EXPECT_EQ(Variant::I4(1).ToBool(), true);
    EXPECT_EQ(Variant::I2(0).ToBool(), false);
    EXPECT_EQ(Variant::Text("True").ToBool(), true);
    EXPECT_EQ(Variant::I4(123).ToText(), "123");
    EXPECT_EQ(Variant::Bool(false).ToText(), "False");
    // An empty variant gives the empty text, while Null fails in the next test.
    EXPECT_EQ(Variant().ToText(), "");
    EXPECT_EQ(Variant::UI1(200).ToI4(), 200);
    // The whole part counts days and the fraction is the time of day, so .5 is noon; the text is
    // day.month.year.
    EXPECT_EQ(Variant::Date(36526.5).ToText(), "01.01.2000 12:00:00");
    EXPECT_EQ(Variant::Bool(true).ChangeType(VT_I2), Variant::I2(-1));
    EXPECT_EQ(Variant::I4(7).ChangeType(VT_BSTR), Variant::Text("7"));
}

TEST(Variant, FailedConversionsThrowTheirCodes) {
    // Returns the code of the ComError that f throws, or S_OK when f throws nothing.
    auto code = [](auto f) {
        try {
            f();
        } catch (const ComError& e) {
            return e.code();
        }
        return S_OK;
    };
    EXPECT_EQ(code([] { Variant::Text("abc").ToI4(); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(code([] { Variant::Null().ToText(); }), DISP_E_TYPEMISMATCH);
    // Beyond the int32 range.
    EXPECT_EQ(code([] { Variant::Text("99999999999").ToI4(); }), DISP_E_OVERFLOW);
    // 70000 exceeds the I2 maximum of 32767; 256 exceeds the UI1 maximum of 255.
    EXPECT_EQ(code([] { Variant::I4(70000).ToI2(); }), DISP_E_OVERFLOW);
    EXPECT_EQ(code([] { Variant::I4(256).ToUI1(); }), DISP_E_OVERFLOW);
    // An array does not convert to text, even with a single element.
    EXPECT_EQ(code([] { MakeTextList(0, {"a"}).ToText(); }), DISP_E_TYPEMISMATCH);
}

TEST(SafeArray, ListsKeepTheirBoundsAndAnEmptyListIsAnArray) {
    // The list starts at the given lower bound, 1, so two items occupy indices 1 and 2.
    Variant root = MakeTextList(1, {"OFFICE1", "OFFICE2"});
    ASSERT_EQ(root.type(), VT_ARRAY | VT_BSTR);
    EXPECT_EQ(root.array().LowerBound(0), 1);
    EXPECT_EQ(root.array().UpperBound(0), 2);
    EXPECT_EQ(root.array().At({1}).text(), "OFFICE1");
    EXPECT_EQ(root.array().At({2}).text(), "OFFICE2");

    // An empty list is still an array, with upper bound one below the lower bound: 1 gives 0, and
    // 0 gives -1 below.
    Variant empty = MakeTextList(1, {});
    EXPECT_TRUE(empty.IsArray());
    EXPECT_FALSE(empty.IsEmpty());
    EXPECT_EQ(empty.array().LowerBound(0), 1);
    EXPECT_EQ(empty.array().UpperBound(0), 0);
    EXPECT_EQ(MakeList(VT_I4, 0, {}).array().UpperBound(0), -1);

    try {
        // Index 0 is below the lower bound of 1.
        root.array().At({0});
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.code(), DISP_E_BADINDEX);
    }
}

TEST(SafeArray, TwoDimensionalListIsIndexedColumnThenRow) {
    // Three rows of two columns: the last argument is the column count, and 0 is the lower bound
    // of both dimensions.
    Variant t = MakeTable(VT_BSTR, 0,
                          {{Variant::Text("firma.cz"), Variant::Text("OFFICE1")},
                           {Variant::Text("firma.com"), Variant::Text("OFFICE2")},
                           {Variant::Text("x.org"), Variant::Text("OFFICE3")}},
                          2);
    const SafeArray& a = t.array();
    ASSERT_EQ(a.dims(), 2u);
    EXPECT_EQ(a.UpperBound(0), 1);  // columns
    EXPECT_EQ(a.UpperBound(1), 2);  // rows
    // Indexed as {column, row}: column 0 of row 1. Elements are stored row 0 column 0, row 0
    // column 1 and so on, so element 1 is OFFICE1.
    EXPECT_EQ(a.At({0, 1}).text(), "firma.com");
    EXPECT_EQ(a.At({1, 2}).text(), "OFFICE3");
    // The first index runs fastest in the element order.
    EXPECT_EQ(a.elements()[1].text(), "OFFICE1");

    // A week grid: filled true, then one half hour denied.
    SafeArray grid(VT_BOOL, {{0, 7}, {0, 48}});
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 48; ++h) grid.Put({d, h}, Variant::Bool(true));
    // An I4 put into a BOOL array is converted, so 0 is stored as false.
    grid.Put({6, 47}, Variant::I4(0));
    EXPECT_EQ(grid.At({6, 47}), Variant::Bool(false));
    EXPECT_EQ(grid.At({0, 0}), Variant::Bool(true));
    // A variant holding the array compares equal to another variant holding the same grid.
    Variant copy = Variant::Array(grid);
    EXPECT_EQ(copy, Variant::Array(grid));
}

TEST(Guid, ParsesAndPrintsTheRegistryForm) {
    // Lowercase hex is accepted; ToString prints uppercase inside braces.
    Guid g = Guid::FromString("{c2b4bce4-3eaf-11d3-9b04-00a024385030}");
    EXPECT_EQ(g.ToString(), "{C2B4BCE4-3EAF-11D3-9B04-00A024385030}");
    // Bytes and FromBytes round-trip to the same Guid.
    EXPECT_EQ(Guid::FromBytes(g.Bytes().data()), g);
    // Parse gives no value when the last group is one digit short, or when the braces are missing
    // and a separator is wrong.
    EXPECT_FALSE(Guid::Parse("{C2B4BCE4-3EAF-11D3-9B04-00A02438503}"));
    EXPECT_FALSE(Guid::Parse("C2B4BCE4x3EAF-11D3-9B04-00A024385030"));
}
