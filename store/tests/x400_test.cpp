/*
 * Tests for converting X.400 addresses between their text form and the fixed-size binary record,
 * and for clamping damaged records. Parse runs String2X400Address on a record prefilled with 0xEE,
 * so any byte the parser fails to write would show up. Field reads one string field back through
 * RecordView at a given offset and maximum length.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/record.h"
#include "store/x400.h"

namespace {

using namespace store;

std::vector<std::uint8_t> Parse(const std::string& text, bool* result = nullptr) {
    std::vector<std::uint8_t> rec(kX400Size, 0xEE);
    const bool r = String2X400Address(text, rec);
    if (result) *result = r;
    return rec;
}

std::string Field(const std::vector<std::uint8_t>& rec, std::size_t off, std::size_t len) {
    return common::RecordView(rec).ShortStr(off, len);
}

// Organisational units are 65 bytes apart, holding 64-character fields, and the organisation field
// follows the fourth unit. The tail field starts 671 bytes before the record's end.
TEST(X400, OffsetsOfTheRecord) {
    EXPECT_EQ(x400::OrgUnit(1), 459u);
    EXPECT_EQ(x400::OrgUnit(4) + 65, x400::kOrganisation);
    EXPECT_EQ(x400::DdaType(1), 1019u);
    EXPECT_EQ(x400::DdaValue(4) + 256, 2111u);
    EXPECT_EQ(x400::kTail + 671, kX400Size);
}

TEST(X400, TextRoundTrip) {
    bool ok = false;
    const auto rec = Parse("S=Prijmeni;G=Jmeno;O=Firma;OU=Vyvoj;OU=Test;C=CZ;", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Field(rec, x400::kSurname, 80), "Prijmeni");
    EXPECT_EQ(Field(rec, x400::OrgUnit(2), 64), "Test");
    // Unnumbered OU keys fill the units in order and are written back numbered; false leaves out
    // the surname and given name.
    EXPECT_EQ(X400Address2String(rec, true), "S=Prijmeni;G=Jmeno;O=Firma;OU1=Vyvoj;OU2=Test;C=CZ;");
    EXPECT_EQ(X400Address2String(rec, false), "O=Firma;OU1=Vyvoj;OU2=Test;C=CZ;");
    // Everything the text form carries comes back the same, Czech letters included.
    const std::string full =
        "S=Dvořák;G=Antonín;I=AD;O=Česká firma;OU1=a;OU2=b;OU3=c;OU4=d;P=prmd;A=PUB;C=CZ;X.121=123;N-ID=77;"
        "T-ID=t1;DDA:TYP=HODNOTA;DDA:RFC-822=a@b.cz;";
    EXPECT_EQ(X400Address2String(Parse(full), true), full);
}

TEST(X400, SeparatorsKeysAndLimits) {
    // '/' separates pairs like ';', and a leading or trailing one is ignored.
    auto rec = Parse("/C=CZ/A=PUB/");
    EXPECT_EQ(Field(rec, x400::kCountry, 3), "CZ");
    EXPECT_EQ(Field(rec, x400::kAdmd, 16), "PUB");
    // With ':' as the key separator, 'G' fills the generation qualifier rather than the given
    // name.
    rec = Parse("G:III");
    EXPECT_EQ(Field(rec, x400::kGeneration, 16), "III");
    EXPECT_EQ(Field(rec, x400::kGivenName, 32), "");
    EXPECT_EQ(X400Address2String(rec, true), "");  // the generation qualifier is not written
    rec = Parse("DDA:TYP=HODNOTA");
    EXPECT_EQ(Field(rec, x400::DdaType(1), 16), "TYP");
    EXPECT_EQ(Field(rec, x400::DdaValue(1), 255), "HODNOTA");
    // Only four units exist; the fifth and sixth are dropped.
    rec = Parse("OU=1;OU=2;OU=3;OU=4;OU=5;OU=6");
    EXPECT_EQ(Field(rec, x400::OrgUnit(4), 64), "4");
    EXPECT_EQ(X400Address2String(rec, false), "OU1=1;OU2=2;OU3=3;OU4=4;");
    // Keys ignore case and may carry a unit number; 'prmd' and 'pvt' both set the PRMD field, and
    // the later one wins.
    rec = Parse("s=novak;Ou2=x;prmd=P1;pvt=P2");
    EXPECT_EQ(Field(rec, x400::kSurname, 80), "novak");
    EXPECT_EQ(Field(rec, x400::OrgUnit(2), 64), "x");
    EXPECT_EQ(Field(rec, x400::kPrmd, 16), "P2");
    // Values are cut to their fields.
    rec = Parse("C=CZE1;G=" + std::string(40, 'g'));
    EXPECT_EQ(Field(rec, x400::kCountry, 3), "CZE");
    EXPECT_EQ(Field(rec, x400::kGivenName, 32), std::string(32, 'g'));
    bool ok = true;
    // A blank address fails and leaves every byte zero, so the record is cleared whether or not
    // parsing succeeds.
    rec = Parse("   ", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(rec, std::vector<std::uint8_t>(kX400Size, 0));
    // Unknown keys set no field, so an address made only of them fails.
    Parse("XYZ=1;Q=2", &ok);
    EXPECT_FALSE(ok);
    // A quoted key fills a pair but does not count as a field set.
    rec = Parse("\"x=\"typ\"=val", &ok);
    EXPECT_FALSE(ok);
}

TEST(X400, DamagedRecordsAreClampedToTheirFields) {
    std::vector<std::uint8_t> rec(kX400Size, 0);
    rec[x400::kCountry] = 200;  // a length far beyond the 3-character field
    rec[x400::kSurname] = 255;
    rec[x400::kTailForm] = 1;
    rec[x400::kTail] = 250;
    // Each length byte is cut to its field's capacity; with form byte 1 the tail is limited to 60.
    ClampX400Record(rec);
    EXPECT_EQ(rec[x400::kCountry], 3);
    EXPECT_EQ(rec[x400::kSurname], 80);
    EXPECT_EQ(rec[x400::kTail], 60);
}

}  // namespace
