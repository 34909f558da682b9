// The generated library against the tables of the documentation (tests/data), and calls through
// the generated dispatch tables and client wrappers.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "adminserver/typelib/admserver_base.h"
#include "adminserver/typelib/admserver_client.h"

using namespace admserver;

namespace {

// Reads a file of the folder named by MAILVYX_TEST_DATA, dropping empty lines and lines starting
// with '#'; a missing file fails the current test but still returns an empty list, so the size
// checks that follow fail too.
std::vector<std::string> DataLines(const std::string& name) {
    std::ifstream in(std::string(MAILVYX_TEST_DATA) + "/" + name);
    EXPECT_TRUE(in) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

// Splits at every occurrence of sep and keeps empty pieces: Split("a; ; b", "; ") gives "a", "",
// "b", and an empty string gives one empty piece. On the last piece next is npos, and substr takes
// the rest of s.
std::vector<std::string> Split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (true) {
        size_t next = s.find(sep, pos);
        out.push_back(s.substr(pos, next - pos));
        if (next == std::string::npos) return out;
        pos = next + sep.size();
    }
}

// Linear search by exact name; nullptr when the library has no such interface.
const InterfaceInfo* FindInterface(const std::string& name) {
    for (const InterfaceInfo& i : Interfaces())
        if (name == i.name) return &i;
    return nullptr;
}

// Member kind as dispids.txt writes it: "get" or "put" for properties, empty for any other kind.
std::string KindWord(com::InvokeKind k) {
    return k == com::DISPATCH_PROPERTYGET ? "get" : k == com::DISPATCH_PROPERTYPUT ? "put" : "";
}

}  // namespace

TEST(TypeLibrary, EveryInterfaceHasTheDocumentedMembersInOrder) {
    auto lines = DataLines("dispids.txt");
    ASSERT_EQ(lines.size(), 37u);
    // Each line reads "Interface: entry; entry; ...", one entry per member in the order of the
    // generated table.
    for (const std::string& line : lines) {
        size_t colon = line.find(": ");
        std::string iface = line.substr(0, colon);
        const InterfaceInfo* info = FindInterface(iface);
        ASSERT_NE(info, nullptr) << iface;
        auto entries = Split(line.substr(colon + 2), "; ");
        ASSERT_EQ(entries.size(), info->members.size()) << iface;
        for (size_t k = 0; k < entries.size(); ++k) {
            std::istringstream words(entries[k]);
            std::string name, kind, last;
            // An entry is "name kind id" for a property or "name id" otherwise; with two words the
            // id lands in kind, so the swap moves it to last and leaves kind empty, e.g. "Load 3"
            // gives kind "" and last "3".
            words >> name >> kind >> last;
            if (last.empty()) std::swap(kind, last);
            const MemberInfo& m = info->members[k];
            EXPECT_EQ(m.name, name) << iface << " entry " << k;
            EXPECT_EQ(KindWord(m.kind), kind) << iface << "." << name;
            EXPECT_EQ(std::to_string(m.id), last) << iface << "." << name;
        }
    }
}

TEST(TypeLibrary, ClassesInterfacesAndVtableSizes) {
    auto lines = DataLines("classes.txt");
    ASSERT_EQ(lines.size(), 37u);
    ASSERT_EQ(Coclasses().size(), 37u);
    size_t total = 0;
    for (const std::string& line : lines) {
        std::istringstream w(line);
        std::string coclass, clsid, iface, iid;
        size_t entries = 0;
        // Each line holds the coclass name, its CLSID, its interface, that interface's IID and its
        // member count.
        w >> coclass >> clsid >> iface >> iid >> entries;
        const CoclassInfo* c = nullptr;
        for (const CoclassInfo& x : Coclasses())
            if (coclass == x.name) c = &x;
        ASSERT_NE(c, nullptr) << coclass;
        EXPECT_EQ(c->clsid->ToString(), clsid);
        EXPECT_EQ(c->interfaceName, iface);
        EXPECT_EQ(c->iid->ToString(), iid);
        // Only the coclass named MailVyx may be creatable; every other one must report false.
        EXPECT_EQ(c->creatable, coclass == "MailVyx");
        const InterfaceInfo* i = FindInterface(iface);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->members.size(), entries) << iface;
        total += entries;
    }
    // The member counts of all 37 interfaces must add up to 680.
    EXPECT_EQ(total, 680u);
    EXPECT_EQ(kLibid.ToString(), "{BDE2FBE0-1994-11D3-9B04-00A024385030}");
    EXPECT_EQ(kLibraryMajor, 4);
    EXPECT_EQ(kLibraryMinor, 0);
    EXPECT_EQ(kLibraryLcid, 1029);
    EXPECT_EQ(kIidIMailVyxAdminEvents.ToString(), "{BDE2FBE3-1994-11D3-9B04-00A024385030}");
    EXPECT_EQ(kIidIMailVyxEvents.ToString(), "{C2B4BCE2-3EAF-11D3-9B04-00A024385030}");
}

TEST(TypeLibrary, EnumerationsAndEveryErrorCode) {
    std::map<std::string, const EnumInfo*> enums;
    for (const EnumInfo& e : Enums()) enums[e.name] = &e;
    auto lines = DataLines("enums.txt");
    ASSERT_EQ(lines.size(), 18u);
    for (const std::string& line : lines) {
        std::istringstream w(line);
        std::string name, guid;
        // A line is the enum name, its GUID, then " name = value, name = value" to the end;
        // substr(1) drops the space left after the GUID.
        w >> name >> guid;
        ASSERT_TRUE(enums.count(name)) << name;
        const EnumInfo& e = *enums[name];
        EXPECT_EQ(e.guid->ToString(), guid);
        std::string rest;
        std::getline(w, rest);
        auto values = Split(rest.substr(1), ", ");
        ASSERT_EQ(values.size(), e.values.size()) << name;
        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_EQ(values[k], std::string(e.values[k].first) + " = " + std::to_string(e.values[k].second));
    }
    // cerror.txt holds every CError value on its first line as "number name" pieces separated by
    // "; ", in the order of the library's table.
    auto errors = Split(DataLines("cerror.txt").at(0), "; ");
    const EnumInfo& cerror = *enums.at("CError");
    EXPECT_EQ(cerror.guid->ToString(), "{D79B5CC0-19B3-11D3-9B04-00A024385030}");
    ASSERT_EQ(errors.size(), 290u);
    ASSERT_EQ(cerror.values.size(), 290u);
    for (size_t k = 0; k < errors.size(); ++k)
        EXPECT_EQ(errors[k], std::to_string(cerror.values[k].second) + " " + cerror.values[k].first);
    // Spot checks that the enum constants themselves carry the tabled numbers, not only the table.
    EXPECT_EQ(static_cast<int>(CError::errMailIsNotInitialized), 241);
    EXPECT_EQ(static_cast<int>(CError::errOfficeIsInDCM), 660);
}

namespace {

// A list object with a few members built, the rest answering "not implemented".
class TestExportLists : public ExportListListBase {
public:
    // Count answers 2 on every call.
    com::HRESULT get_Count(int32_t* value) override {
        *value = 2;
        return com::S_OK;
    }
    // A two-element array of bools whose first element is true only for the ID text "00000001";
    // the second is always false.
    com::HRESULT get_UserIsInList(const com::Variant& userID, com::Variant* value) override {
        *value = com::MakeList(com::VT_BOOL, 0, {com::Variant::Bool(userID.ToText() == "00000001"),
                                                 com::Variant::Bool(false)});
        return com::S_OK;
    }
    // The error code travels in the out value while the call itself succeeds, so the client
    // returns the code rather than throwing.
    com::HRESULT Load(CError* value) override {
        *value = CError::errMailIsNotInitialized;
        return com::S_OK;
    }
};

}  // namespace

TEST(TypeLibrary, DispatchTablesAndClientWrappers) {
    com::Ptr<com::IDispatch> obj = com::MakeObject<TestExportLists>();
    // Lookup is expected to ignore case: lower- and upper-case spellings still find the members,
    // in the order asked.
    std::vector<std::string> names = {"userisinlist", "LOAD", "admin"};
    std::vector<com::DispId> ids;
    ASSERT_EQ(obj->GetIDsOfNames(names, &ids), com::S_OK);
    EXPECT_EQ(ids, (std::vector<com::DispId>{6, 3, 2}));

    // The wrapper calls through IDispatch and returns each out value directly.
    IExportListListClient client(obj);
    EXPECT_EQ(client.get_Count(), 2);
    EXPECT_EQ(client.Load(), CError::errMailIsNotInitialized);
    com::Variant in = client.get_UserIsInList(com::Variant::Text("00000001"));
    // The result must be a Variant array of bools; element 0 carries the answer for the given ID.
    ASSERT_EQ(in.type(), com::VT_ARRAY | com::VT_BOOL);
    EXPECT_EQ(in.array().At({0}), com::Variant::Bool(true));
    // get_Admin is not overridden, so the base answers E_NOTIMPL and the wrapper throws a ComError
    // carrying that code.
    try {
        client.get_Admin();
        FAIL() << "a member not built must fail";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.code(), com::E_NOTIMPL);
    }
}
