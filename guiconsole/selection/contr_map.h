#pragma once
// The layout of the controller selection map: the transports of a session, the hosts of the
// selected transport and the controllers of the selected host, as a tree of icons.

#include <vector>

#include "guiconsole/selection/contr_item.h"
#include "model/session.h"

namespace guiconsole {

inline constexpr int kMapRow = 77;
inline constexpr int kMapIcon = 32;
inline constexpr int kMapWidth = 376;

struct ContrMap {
    std::vector<ContrItem> items;
    int width = kMapWidth;
    int height = 84;
};

struct ContrSelection {
    const model::CTransport* transport = nullptr;
    const model::CHost* host = nullptr;
    const model::CController* controller = nullptr;
};

ContrMap BuildContrMap(const model::CSession& session, const ContrSelection& selection);

}  // namespace guiconsole
