/*
 * Asks the user to confirm a removal: the exported function looks its keyword up in a fixed table
 * and returns the button chosen in the message box, or 0 when no entry matches.
 */
#include <array>
#include <string_view>

#include "pellum.h"
#include "platform/msgbox/message_box.h"

namespace msgbox = platform::msgbox;

namespace {

struct Dialog {
    std::string_view keyword;
    std::string_view title;
    std::string_view text;
};

constexpr std::array<Dialog, 2> kDialogs{{
    {"REM_I2O", "Confirm Removal of Existing Quarnel!!!",
     "Setup has detected an I20 version of the \"Quarnel\" on this system.  If you choose to proceed, be sure that the "
     "data on your RAID volume, controlled by your current Hvx software, has been backed up, verified, and not stored "
     "on this system.\n\nSelect OK to remove the I20 version of the \"Quarnel\" and continue or select CANCEL to exit "
     "setup."},
    // The box has OK and Cancel buttons, so its text names those.
    {"REM_SYSMAN", "Confirm Removal of Existing System Management Software!!!",
     "Setup has detected an I20 version of the \"Orvanta\" software on this system.  Any system management software "
     "currently installed on this computer, and configured to interoperate with your current Hvx software, will not "
     "function with the new Hvx software that you are about to install.  All services associated with your system "
     "management software (Corvalis Watch and SNMP) will be halted through the duration of this installation.\n\n"
     "Select OK to remove the I20 version of the \"Orvanta\" software and continue with installation or select CANCEL "
     "to exit setup."},
}};

// Cancel is the second button, so MB_DEFBUTTON2 makes it the default and a hasty Enter does not
// confirm the removal.
constexpr uint32_t kConfirmFlags = msgbox::MB_OKCANCEL | msgbox::MB_ICONSTOP | msgbox::MB_DEFBUTTON2;

}  // namespace

extern "C" __attribute__((visibility("default"))) int Dialogs(const char* keyword, void* owner) {
    try {
        // Building a string_view from a null pointer is undefined, so null must leave before the
        // comparison.
        if (!keyword) return 0;
        for (const auto& d : kDialogs)
            if (keyword == d.keyword) return msgbox::MessageBox(owner, d.text, d.title, kConfirmFlags);
        // The match is exact and case-sensitive: "rem_i2o" ends here, with a value distinct from
        // IDOK (1) and IDCANCEL (2).
        return 0;
    } catch (...) {
        // Exceptions must not cross the C interface; a failed box counts as Cancel, not consent.
        return msgbox::IDCANCEL;
    }
}
