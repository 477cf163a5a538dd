#pragma once
// brimlet+'s command line: the flags Admin, Advanced, UloDebug and Lock, and the values after
// the flags m (machine) and prot (transport display name). Flags match without regard to case.

#include <string>

#include "platform/gui/win_app.h"

namespace guiconsole {

class CConsoleCommandLineInfo : public CCommandLineInfo {
public:
    void ParseParam(const char* param, BOOL flag, BOOL last) override;

    int admin = 0;
    int advanced = 0;
    int debug = 0;
    int lock = 0;
    std::string machine;
    std::string protocol;
    std::string* pendingValue = nullptr;
};

}  // namespace guiconsole
