/*
 * Copies a thread-hosting list by passing one shared field copy to the base class, for
 * construction and assignment alike.
 */
#include "model/controller/index_list.h"

namespace model {

CIndexList::CIndexList() : CThreadPool(0) {}

CIndexList::CIndexList(const CIndexList& source) : CThreadPool(source) {
    CopyConstructed(source, [&] { CopyFields(source); });
}

CIndexList& CIndexList::operator=(const CIndexList& source) {
    Assigned(source, [&] { CopyFields(source); });
    return *this;
}

// Threads must stop here, while the members they use still exist.
CIndexList::~CIndexList() { StopThreads(); }

void CIndexList::CopyFields(const CIndexList& source) {
    status = source.status;
    refreshInterval.store(source.refreshInterval.load());
    value1 = source.value1;
    value2 = source.value2;
    items = source.items;
}

}  // namespace model
