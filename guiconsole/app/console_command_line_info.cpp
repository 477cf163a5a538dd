/*
 * Collects the program's switches as the command line arrives word by word. A value flag only aims
 * pendingValue at its string; the next word that is not a flag fills it.
 */
#include "guiconsole/app/console_command_line_info.h"

#include <strings.h>

namespace guiconsole {

void CConsoleCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL last) {
    if (!param) return;
    if (flag) {
        const auto is = [param](const char* word) { return strcasecmp(param, word) == 0; };
        if (is("Admin")) admin = 1;
        if (is("Advanced")) advanced = 1;
        if (is("UloDebug")) debug = 1;
        if (is("Lock")) lock = 1;
        if (is("m")) pendingValue = &machine;
        if (is("prot")) pendingValue = &protocol;
    } else if (pendingValue) {
        *pendingValue = param;
        // One value per flag: after m, the words "alpha beta" set machine to "alpha", and "beta"
        // goes to the base class alone.
        pendingValue = nullptr;
    }
    CCommandLineInfo::ParseParam(param, flag, last);
}

}  // namespace guiconsole
