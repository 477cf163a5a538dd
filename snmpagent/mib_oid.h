#pragma once
// CMibOid: the agent's object identifier, at most 100 sub-identifiers, with its dotted text
// (".1.3.6.1") kept up to date. Converted to the service's AsnObjectIdentifier only at the edges.

#include "platform/snmp/snmp_api.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace snmpagent {

class CMibOid {
public:
    static constexpr uint32_t MaxLength = 100;

    CMibOid() = default;
    // Blanks and '.' separate sub-identifiers; anything else than decimal digits, or a
    // number above 2^32 - 1, gives the empty OID. More than 100 numbers keep the first 100.
    explicit CMibOid(std::string_view text);
    explicit CMibOid(const char* text) : CMibOid(std::string_view(text ? text : "")) {}
    explicit CMibOid(uint32_t id);
    CMibOid(uint32_t count, const uint32_t* ids);
    CMibOid(const CMibOid& other);
    CMibOid& operator=(const CMibOid& other);
    ~CMibOid() = default;

    // Adds the other's sub-identifiers after these, the total cut to 100.
    void Append(const CMibOid& other);
    // Adds 1 to the last sub-identifier; the empty OID stays empty.
    void IncrementLast();
    // -1, 0 or 1: sub-identifiers compared as unsigned numbers from the first; a proper
    // prefix is smaller.
    int Compare(const CMibOid& other) const;
    void Clear();

    // Copies into a service OID (the service's allocation). What `out` held before is freed:
    // `out` must be zeroed or hold an OID from the utility functions. False when out of memory.
    bool ToAsnOid(AsnObjectIdentifier* out) const;
    // Builds from the service OID's length and array (cut to 100 sub-identifiers).
    void FromAsnOid(const AsnObjectIdentifier& in);

    uint32_t Length() const { return length_; }
    uint32_t Id(uint32_t index) const { return index < length_ ? ids_[index] : 0; }
    const uint32_t* Ids() const { return ids_.data(); }
    // The dotted form; empty for the empty OID.
    const std::string& Text() const { return text_; }

    bool IsPrefixOf(const CMibOid& other) const;
    bool operator==(const CMibOid& other) const { return Compare(other) == 0; }
    bool operator<(const CMibOid& other) const { return Compare(other) < 0; }

private:
    void Assign(uint32_t count, const uint32_t* ids);
    void RebuildText();

    uint32_t length_ = 0;
    std::array<uint32_t, MaxLength> ids_{};
    std::string text_;
};

}  // namespace snmpagent
