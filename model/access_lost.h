#pragma once
// Whether a request failed because access itself is gone: the controller's device left its
// port (a handle opened before stays dead, even once the controller is back), or the remote
// server's connection broke. Only access opened anew reaches the controller again.

#include "access/result_code.h"

namespace model {

inline bool AccessLost(ctrlaccess::ResultCode status) {
    const uint16_t layer = ctrlaccess::ResultLayer(status);
    if (layer == ctrlaccess::LAYER_DEVICE_DRIVER)
        return ctrlaccess::ResultValue(status) == ctrlaccess::DRIVER_CALL_FAILED;
    return layer == ctrlaccess::LAYER_NETWORK;
}

}  // namespace model
