#pragma once
// Hot removal and arrival of whole controllers on the NT driver's SCSI ports: a controller
// taken off its port stays in the machine (marked removed) until it is put back; a new one
// can come from a sample. A removal is refused while a request is in flight, as a busy
// device refuses it; handles opened on the port before fail from then on.

#include <string>
#include <string_view>

namespace sim {

enum class PortChange { Done, Busy, Refused };

// Takes the controller off `port` (0 to 15).
PortChange RemoveControllerFromPort(int port, std::string* error = nullptr);

// Puts the removed controller `number` on the free `port`.
PortChange PutControllerOnPort(int port, int number, std::string* error = nullptr);

// Puts a new controller on the free `port`: the sample's controller on its lowest port,
// under the lowest free controller number (returned in `number`), with an empty event buffer.
PortChange PutSampleControllerOnPort(int port, std::string_view sample, int& number, std::string* error = nullptr);

}  // namespace sim
