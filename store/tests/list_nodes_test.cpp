/*
 * Pins the in-memory layout of the store's list nodes and address records, then checks the chain
 * functions. The forward, list-info, mark and catalogue builders put each new node in front, while
 * the address chain appends. The disposers checked here set the head to null after freeing. Heap
 * strings are length-prefixed Windows-1250 copies, with nil for empty text. The catalogue case
 * also loads the debug log to check the trace its disposer writes.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "common/testsupport/temp_root.h"
#include "outside/wmcore/bindery.h"
#include "outside/wmcore/memory.h"
#include "store/address_chain.h"
#include "store/debug_log.h"
#include "store/heap_strings.h"
#include "store/library_heap.h"
#include "store/list_nodes.h"
#include "store/text_helpers.h"

namespace {

using store::TMailVyxAddress;

// Reads a length-prefixed string: a length byte, then the text.
std::string Short(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Writes a length byte and then the text; the text must be at most 255 bytes and fit in the field.
void SetShort(unsigned char* field, std::string_view text) {
    field[0] = static_cast<unsigned char>(text.size());
    std::memcpy(field + 1, text.data(), text.size());
}

// Records that callers read in memory keep the field order; pointers move what follows them.
TEST(ListNodes, LayoutsInMemory) {
    // Offsets and sizes are pinned because callers read these records in place.
    EXPECT_EQ(offsetof(store::TListInfoEntry, count), 120u);
    EXPECT_EQ(sizeof(store::TListInfoEntry), 136u);
    EXPECT_EQ(sizeof(store::TBBThemeNode), 96u);
    EXPECT_EQ(offsetof(store::TBBMessageNode, number), 56u);
    EXPECT_EQ(sizeof(store::TBBMessageNode), 72u);
    EXPECT_EQ(offsetof(store::TForwardEntry, next), 16u);
    EXPECT_EQ(offsetof(store::TOznaceniNode, typyAdres), 8u);
    EXPECT_EQ(offsetof(store::TOznaceniNode, ukazatel), 12u);
    EXPECT_EQ(offsetof(store::TOznaceniNode, znaceni), 16u);
    EXPECT_EQ(offsetof(store::TOznaceniNode, flag), 18u);
    EXPECT_EQ(sizeof(store::TOznaceniNode), 32u);
    EXPECT_EQ(offsetof(store::TM3EntryNode, title), 16u);
    EXPECT_EQ(offsetof(store::TM3EntryNode, attribute), 24u);
    EXPECT_EQ(offsetof(store::TM3EntryNode, officeText), 25u);
    EXPECT_EQ(offsetof(store::TM3EntryNode, secondText), 34u);
    EXPECT_EQ(offsetof(store::TM3EntryNode, lastChange), 44u);
    EXPECT_EQ(offsetof(store::TM3EntryNode, location), 48u);
    EXPECT_EQ(sizeof(store::TM3EntryNode), 64u);
    EXPECT_EQ(offsetof(TMailVyxAddress, reservedW), 2u);
    EXPECT_EQ(offsetof(TMailVyxAddress, userType), 8u);
    EXPECT_EQ(offsetof(TMailVyxAddress, displayText), 16u);
    EXPECT_EQ(offsetof(TMailVyxAddress, u), 24u);
    // Offsets inside v are measured from v, so they hold wherever v starts.
    EXPECT_EQ(offsetof(TMailVyxAddress, v.local.localUserID), 56u);
    EXPECT_EQ(offsetof(TMailVyxAddress, v.local.loginName) - offsetof(TMailVyxAddress, v), 9u);
    EXPECT_EQ(offsetof(TMailVyxAddress, v.local.fullName) - offsetof(TMailVyxAddress, v), 59u);  // 102 - 43
    EXPECT_EQ(offsetof(TMailVyxAddress, v.other.fullName) - offsetof(TMailVyxAddress, v), 18u);  // 61 - 43
    EXPECT_EQ(offsetof(TMailVyxAddress, v.phone.secondText) - offsetof(TMailVyxAddress, v), 21u);  // 64 - 43
    EXPECT_EQ(offsetof(TMailVyxAddress, next), 152u);
    EXPECT_EQ(offsetof(wmcore::TBinderySearch, objectName), 6u);
    EXPECT_EQ(offsetof(wmcore::TBinderySearch, fullName), 56u);
}

TEST(ListNodes, PrependedInFrontAndDisposedToNil) {
    store::TForwardEntry* path = nullptr;
    // Each new entry goes in front, so the chain reads back newest first.
    for (const char* id : {"00000001", "0000000A", "S00000022TOO_LONG"}) ASSERT_EQ(store::AddForwardEntry(path, id), 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(Short(path->userId), "S0000002");  // cut to 8
    EXPECT_EQ(Short(path->next->userId), "0000000A");
    EXPECT_EQ(Short(path->next->next->userId), "00000001");
    EXPECT_EQ(path->next->next->next, nullptr);
    store::DisposeForwardChain(path);
    EXPECT_EQ(path, nullptr);

    store::TListInfoEntry* info = nullptr;
    // The node holds 120 header bytes, compared below with the first 120 of the buffer.
    std::uint8_t header[122] = {3, 4, '2', '.', '0', '0'};
    ASSERT_EQ(store::AddListInfoEntry(info, header, 17), 0);
    ASSERT_EQ(store::AddListInfoEntry(info, header, 18), 0);
    // The later count, 18, is at the head.
    EXPECT_EQ(info->count, 18);
    EXPECT_EQ(info->next->count, 17);
    EXPECT_EQ(std::memcmp(info->header, header, 120), 0);
    store::DisposeListInfoChain(info);
    EXPECT_EQ(info, nullptr);

    store::TBBThemeNode* themes = nullptr;
    // The whole 83-byte record is copied into the node.
    std::uint8_t theme[83] = {7, 0, 0, 0, 5, 'N', 'o', 'v', 'i', 'n'};
    ASSERT_EQ(store::AddBBThemeNode(themes, theme), 0);
    EXPECT_EQ(std::memcmp(themes->record, theme, 83), 0);
    store::DisposeBBThemeList(themes);
    store::TBBMessageNode* notices = nullptr;
    std::uint8_t zav[53] = {4, 'J', 'a', 'n', 'a'};
    // The number is stored alongside the 53-byte record.
    ASSERT_EQ(store::AddBBMessageNode(notices, zav, 0x1A2B), 0);
    EXPECT_EQ(notices->number, 0x1A2Bu);
    store::DisposeBBMessageList(notices);
    EXPECT_EQ(notices, nullptr);
    store::DisposeBBMessageList(notices);  // an empty chain is fine
}

TEST(ListNodes, MarksAndCatalogueNodesFreeWhatTheyOwn) {
    // A mark's designation passes to the chain; the catalogue copies the title it is given.
    store::TOznaceniNode mark{};
    mark.oznaceni = store::NewHeapStringOf("Jan Novák");
    mark.typyAdres = 0x0104;
    mark.ukazatel = -1;
    mark.flag = 2;
    store::TOznaceniNode* marks = nullptr;
    // The other fields come across unchanged, including the negative ukazatel.
    ASSERT_EQ(store::AddOznaceniNode(marks, mark), 0);
    EXPECT_EQ(store::ReadHeapString(marks->oznaceni), "Jan Novák");
    EXPECT_EQ(marks->typyAdres, 0x0104);
    EXPECT_EQ(marks->ukazatel, -1);
    EXPECT_EQ(marks->flag, 2);
    // A mark without a designation keeps a null pointer.
    store::TOznaceniNode bare{};
    ASSERT_EQ(store::AddOznaceniNode(marks, bare), 0);
    EXPECT_EQ(marks->oznaceni, nullptr);
    store::DoDisposeOznaceniList(marks);
    EXPECT_EQ(marks, nullptr);

    testsupport::TempRoot root;
    testsupport::WriteFile(root / "drives" / "c" / "ZERORUR.ERR", "");
    // The trace file must exist before LoadDebugLog for the disposer's lines to be written.
    store::LoadDebugLog();
    unsigned char title[61];
    SetShort(title, "Obchodní partneři");
    store::TM3EntryNode entry{};
    SetShort(entry.fileName, "MVYX0001");
    entry.title = title;
    entry.attribute = 0x80;
    entry.lastChange = 0x00210000;
    entry.location = 2;
    store::TM3EntryNode* lists = nullptr;
    ASSERT_EQ(store::AddM3EntryNode(lists, entry), 0);
    // Changing the caller's title after the add must not reach the node.
    title[1] = 'X';  // the node keeps its own copy
    // A null title gives a node whose title is null.
    entry.title = nullptr;
    ASSERT_EQ(store::AddM3EntryNode(lists, entry), 0);
    EXPECT_EQ(lists->title, nullptr);
    // New nodes go in front, so the first entry is now second.
    ASSERT_NE(lists->next, nullptr);
    EXPECT_EQ(Short(lists->next->title), "Obchodní partneři");
    EXPECT_EQ(Short(lists->next->fileName), "MVYX0001");
    EXPECT_EQ(lists->next->attribute, 0x80);
    EXPECT_EQ(lists->next->lastChange, 0x00210000u);
    EXPECT_EQ(lists->next->location, 2);
    // The head address is taken before disposal, which nulls it; the trace prints it in decimal.
    const std::string address = std::to_string(reinterpret_cast<std::uintptr_t>(lists));
    store::DoDisposeM3List(lists);
    EXPECT_EQ(lists, nullptr);
    const std::string trace = testsupport::ReadFile(root / "drives" / "c" / "ZERORUR.ERR");
    EXPECT_NE(trace.find(" *DisposeM3List in start M3List=" + address + "\r\n"), std::string::npos);
    EXPECT_NE(trace.find(" *DisposeM3List in end\r\n"), std::string::npos);
}

TEST(HeapStrings, EmptyIsNilAndUpperCaseReplacesTheCopy) {
    // Empty text gives nil rather than a block. Nil reads back as empty text, and UpperCaseStrPtr
    // and DisposeHeapString both accept it.
    EXPECT_EQ(store::NewHeapStringOf(""), nullptr);
    EXPECT_EQ(store::ReadHeapString(nullptr), "");
    unsigned char* nil = nullptr;
    EXPECT_TRUE(store::UpperCaseStrPtr(nil));
    EXPECT_EQ(nil, nullptr);
    store::DisposeHeapString(nil);  // nil allowed

    // The UTF-8 input is stored in Windows-1250, one byte per character, and ReadHeapString
    // converts it back.
    unsigned char* text = store::NewHeapStringOf("žluťoučký kůň");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], 13);  // Windows-1250: one byte a character
    // Upper-casing replaces the heap copy through the pointer reference.
    EXPECT_TRUE(store::UpperCaseStrPtr(text));
    EXPECT_EQ(store::ReadHeapString(text), "ŽLUŤOUČKÝ KŮŇ");
    store::DisposeHeapString(text);
    EXPECT_EQ(text, nullptr);

    // Text longer than 255 characters is cut to 255.
    unsigned char* longText = store::NewHeapStringOf(std::string(300, 'a'));
    EXPECT_EQ(longText[0], 255);
    store::DisposeHeapString(longText);
}

// The address points at the caller's block, which must outlive it until AddAddressToList has
// copied it.
TMailVyxAddress InternetAddress(std::string_view text, unsigned char* block) {
    TMailVyxAddress a{};
    a.userType = 'I';
    SetShort(block, text);
    a.u.addressText = block;
    return a;
}

TEST(AddressChains, CountedCopiedAndReleasedDeep) {
    EXPECT_EQ(store::CountAddressList(nullptr), 0);
    TMailVyxAddress* list = nullptr;

    unsigned char block[256] = {};
    unsigned char display[16];
    SetShort(display, "Jana");
    TMailVyxAddress internet = InternetAddress("jana@example.cz", block);
    internet.displayText = display;
    // Appends at the end, unlike the node builders above.
    ASSERT_EQ(store::AddAddressToList(&internet, list), 0);

    // A "$" entry hands its three core texts to the chain; the deep release gives them back.
    TMailVyxAddress dollar{};
    dollar.userType = '$';
    for (auto& t : dollar.u.dollarTexts) wmcore::wmGetMem(reinterpret_cast<void**>(&t), 256);
    ASSERT_EQ(store::AddAddressToList(&dollar, list), 0);

    // The distinct pointer with byte 5 intact shows the X.400 block is copied.
    unsigned char x400[2821] = {};
    x400[5] = 0x42;
    TMailVyxAddress x{};
    x.userType = 'X';
    x.u.x400 = x400;
    ASSERT_EQ(store::AddAddressToList(&x, list), 0);

    // The local user fields live inside the record and are copied with it.
    TMailVyxAddress local{};
    local.userType = 'L';
    SetShort(local.u.localUserName, "novak");
    SetShort(local.v.local.localUserID, "0000001A");
    ASSERT_EQ(store::AddAddressToList(&local, list), 0);

    EXPECT_EQ(store::CountAddressList(list), 4);
    // Appended in order; the chain owns copies of what the caller passed.
    EXPECT_EQ(list->userType, 'I');
    EXPECT_NE(list->u.addressText, block);
    EXPECT_EQ(Short(list->u.addressText), "jana@example.cz");
    EXPECT_NE(list->displayText, display);
    EXPECT_EQ(Short(list->displayText), "Jana");
    // The '$' texts are taken over as the same pointers.
    EXPECT_EQ(list->next->u.dollarTexts[1], dollar.u.dollarTexts[1]);
    EXPECT_NE(list->next->next->u.x400, static_cast<void*>(x400));
    EXPECT_EQ(static_cast<unsigned char*>(list->next->next->u.x400)[5], 0x42);
    EXPECT_EQ(Short(list->next->next->next->v.local.localUserID), "0000001A");
    // Frees every node together with its copies and the '$' texts, then nulls the head.
    store::DisposeAddressListDeep(list);
    EXPECT_EQ(list, nullptr);
}

}  // namespace

namespace {

TEST(ByteHelpers, ZeroFillAndOverlappingMove) {
    unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // MoveBytes copies from the first pointer to the second, as memmove would with overlap: bytes
    // 1 2 3 4 land at index 2, giving 1 2 1 2 3 4 7 8.
    store::MoveBytes(b, b + 2, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 8), std::string("\x01\x02\x01\x02\x03\x04\x07\x08", 8));
    // Zeroes 6 bytes from index 1; a zero count with a null pointer is allowed.
    store::ZeroFill(b + 1, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 8), std::string("\x01\0\0\0\0\0\0\x08", 8));
    store::ZeroFill(nullptr, 0);
}

}  // namespace
