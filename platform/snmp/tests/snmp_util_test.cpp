// The utility functions and events agents share with the service.

#include "platform/snmp/snmp_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Pins down what agents rely on from the shared helpers: copied OIDs and binding lists own their
// memory, freeing a structure also clears it, and events latch a signal until a wait or a reset
// takes it. The OID and binding tests build a source, copy it, check that the pointers differ,
// then free the copy. View only lends a vector's storage to an AsnObjectIdentifier, so the vector
// must outlive the result, and that result must not go to SnmpUtilOidFree.
AsnObjectIdentifier View(std::vector<UINT>& ids) { return {static_cast<UINT>(ids.size()), ids.data()}; }

TEST(SnmpUtil, OidCopyAppendCompareFree) {
    std::vector<UINT> a{1, 3, 6, 1}, b{4, 1, 54321};
    AsnObjectIdentifier src = View(a), tail = View(b), copy{};
    ASSERT_EQ(SnmpUtilOidCpy(&copy, &src), SNMPAPI_NOERROR);
    EXPECT_NE(copy.ids, src.ids);
    EXPECT_EQ(SnmpUtilOidCmp(&copy, &src), 0);
    // Appending extends copy in place: 4 + 3 sub-identifiers make 7, and index 6 is the last one
    // of tail.
    ASSERT_EQ(SnmpUtilOidAppend(&copy, &tail), SNMPAPI_NOERROR);
    ASSERT_EQ(copy.idLength, 7u);
    EXPECT_EQ(copy.ids[6], 54321u);
    EXPECT_LT(SnmpUtilOidCmp(&src, &copy), 0);  // a proper prefix is smaller
    EXPECT_GT(SnmpUtilOidCmp(&copy, &src), 0);
    EXPECT_EQ(SnmpUtilOidNCmp(&copy, &src, 4), 0);
    // A limit of 5 reaches past the 4 sub-identifiers of src, so the shorter name counts as
    // smaller; with a limit of 4 only the shared prefix is seen.
    EXPECT_LT(SnmpUtilOidNCmp(&src, &copy, 5), 0);
    SnmpUtilOidFree(&copy);
    EXPECT_EQ(copy.ids, nullptr);
    EXPECT_EQ(copy.idLength, 0u);

    // A length without an array is refused, while a null array of length 0 is a valid empty OID.
    AsnObjectIdentifier broken{3, nullptr}, out{};
    EXPECT_EQ(SnmpUtilOidCpy(&out, &broken), SNMPAPI_ERROR);
    AsnObjectIdentifier empty{}, emptyCopy{};
    EXPECT_EQ(SnmpUtilOidCpy(&emptyCopy, &empty), SNMPAPI_NOERROR);
    EXPECT_EQ(emptyCopy.idLength, 0u);

    // Read as signed, 4294967295 would be -1 and sort before 2.
    std::vector<UINT> big{1, 4294967295u}, small{1, 2};
    AsnObjectIdentifier x = View(big), y = View(small);
    EXPECT_GT(SnmpUtilOidCmp(&x, &y), 0);  // unsigned comparison
}

TEST(SnmpUtil, AllocZeroFillsAndBindingListsCopyDeeply) {
    auto* block = static_cast<unsigned char*>(SnmpUtilMemAlloc(64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
    SnmpUtilMemFree(block);
    // Null is kept for failure, so a zero-byte request still yields a pointer to free. The test
    // agent's SetString depends on this for empty text.
    void* none = SnmpUtilMemAlloc(0);
    EXPECT_NE(none, nullptr);
    SnmpUtilMemFree(none);

    SnmpVarBindList list{static_cast<SnmpVarBind*>(SnmpUtilMemAlloc(2 * sizeof(SnmpVarBind))), 2};
    std::vector<UINT> name{1, 3, 6};
    AsnObjectIdentifier n = View(name);
    SnmpUtilOidCpy(&list.list[0].name, &n);
    SnmpUtilOidCpy(&list.list[1].name, &n);
    const char text[] = "hello";
    list.list[0].value.asnType = ASN_OCTETSTRING;
    // TRUE marks the stream as owned by the value, so freeing the list frees it too. The 5 bytes
    // leave out the terminator.
    list.list[0].value.asnValue.string = {static_cast<BYTE*>(SnmpUtilMemAlloc(5)), 5, TRUE};
    std::memcpy(list.list[0].value.asnValue.string.stream, text, 5);
    list.list[1].value.asnType = ASN_OBJECTIDENTIFIER;
    // n borrows the vector's storage, so the value needs its own copy before the list is freed.
    SnmpUtilOidCpy(&list.list[1].value.asnValue.object, &n);

    SnmpVarBindList copy{};
    ASSERT_EQ(SnmpUtilVarBindListCpy(&copy, &list), SNMPAPI_NOERROR);
    ASSERT_EQ(copy.len, 2u);
    EXPECT_NE(copy.list[0].value.asnValue.string.stream, list.list[0].value.asnValue.string.stream);
    EXPECT_EQ(std::memcmp(copy.list[0].value.asnValue.string.stream, text, 5), 0);
    EXPECT_NE(copy.list[1].value.asnValue.object.ids, list.list[1].value.asnValue.object.ids);
    // Both lists free independently (the sanitizer build checks for double frees and leaks).
    SnmpUtilVarBindListFree(&list);
    SnmpUtilVarBindListFree(&copy);
    EXPECT_EQ(copy.list, nullptr);
    EXPECT_EQ(copy.len, 0u);

    // A static string is not freed with its value.
    AsnAny fixed{};
    fixed.asnType = ASN_OCTETSTRING;
    fixed.asnValue.string = {reinterpret_cast<BYTE*>(const_cast<char*>(text)), 5, FALSE};
    SnmpUtilAsnAnyFree(&fixed);
    EXPECT_EQ(fixed.asnType, ASN_NULL);
}

TEST(SnmpUtil, BindingRecordsAreSizedByTheirType) {
    // What an agent allocates per binding must hold the record: a hand-counted 24 bytes
    // does not on a 64-bit machine.
    EXPECT_GE(sizeof(SnmpVarBind), sizeof(AsnObjectIdentifier) + sizeof(AsnAny));
    if (sizeof(void*) == 8) {
        EXPECT_GT(sizeof(SnmpVarBind), 24u);
    }
}

TEST(SnmpEvent, AutoResetEventWakesOneWaitAndResets) {
    HANDLE event = SnmpCreateEvent(FALSE, FALSE);
    ASSERT_NE(event, nullptr);
    EXPECT_GE(SnmpEventDescriptor(event), 0);
    EXPECT_EQ(SnmpWaitForEvent(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SnmpSetEvent(event));
    EXPECT_TRUE(SnmpSetEvent(event));  // two signals before a wait count once
    EXPECT_EQ(SnmpWaitForEvent(event, 0), WAIT_OBJECT_0);
    // Had the second signal been queued, this wait would succeed.
    EXPECT_EQ(SnmpWaitForEvent(event, 10), WAIT_TIMEOUT);

    std::thread signaller([event] { SnmpSetEvent(event); });
    // Passes whichever thread runs first, because a signal set before the wait is kept. The join
    // comes before the close so that the thread cannot use a closed handle.
    EXPECT_EQ(SnmpWaitForEvent(event, 10000), WAIT_OBJECT_0);
    signaller.join();
    EXPECT_TRUE(SnmpCloseEvent(event));
    EXPECT_EQ(SnmpWaitForEvent(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(SnmpEventDescriptor(nullptr), -1);
}

TEST(SnmpEvent, ManualResetEventStaysSignalled) {
    HANDLE event = SnmpCreateEvent(TRUE, TRUE);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(SnmpWaitForEvent(event, 0), WAIT_OBJECT_0);
    // Waiting does not consume a manual-reset signal; it takes SnmpResetEvent to clear it.
    EXPECT_EQ(SnmpWaitForEvent(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(SnmpResetEvent(event));
    EXPECT_EQ(SnmpWaitForEvent(event, 0), WAIT_TIMEOUT);
    SnmpCloseEvent(event);
}

}  // namespace
