#pragma once
// The names of the private MIB: the view the agent serves, the object base every instance
// and trap lies under, the name that ends the view, and the link values that name a row of
// another table.

#include "snmpagent/mib_oid.h"

#include <cstdint>
#include <initializer_list>

namespace snmpagent {

// .1.3.6.1.4.1.54321.2.121.1
const CMibOid& MibViewRoot();
// .1.3.6.1.4.1.54321.2.121.1.1 (B)
const CMibOid& MibObjectBase();
// The view root with its last sub-identifier increased: the first name past the view.
const CMibOid& MibEndOfView();

// B followed by `suffix`.
CMibOid MibName(std::initializer_list<uint32_t> suffix);
// Column 1 of group `group` at row K.D: B.g.1.1.K.D.
CMibOid MibLink(uint32_t group, uint32_t controllerK, uint32_t row);
// Column 1 of the device table at K.channel+1.id+1.lun+1.
CMibOid MibDeviceLink(uint32_t controllerK, int32_t channel, int32_t targetId, int32_t lun);
// The link to nothing: 0.0.
CMibOid MibNoLink();

}  // namespace snmpagent
