#pragma once
// Advanced Cache Settings (171): the controller's cache parameter set. The dialog reads the
// set in effect (0) and writes the edited values as set 1, which it then makes the active set.

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/controller/controller_records.h"
#include "platform/gui/dialog.h"

namespace guiconsole {

inline constexpr UINT IDD_CACHE_SETTINGS = 171;
inline constexpr UINT IDC_CACHE_DEFAULT = 1188;

// How one control's value sits in the 72-byte record.
enum class CacheFieldKind {
    Flag,      // a byte, radio Off/On
    PowerOf2,  // a u32 = 2 to the power (combo position + shift)
    Plus2,     // a u32 = combo position + 2
    Plain,     // a u32 as it is (edit)
    Million,   // a u32 = edit value x 1000000
};

struct CacheField {
    const char* name;
    UINT control;  // the first radio button of a flag
    CacheFieldKind kind;
    size_t at;
    int shift;    // PowerOf2 only
    int minimum;  // combos: 0; edits: the range
    int maximum;  // combos: the last position
};

inline constexpr size_t kCacheFieldCount = 19;
extern const std::array<CacheField, kCacheFieldCount> kCacheFields;

// A record field to the control value; -1 for a value the combo or radio group does not list.
int CacheFieldValue(const CacheField& f, const model::CacheSettingsRecord& record);
// A control value into the record; -1 leaves the value read in place.
void PutCacheField(const CacheField& f, int value, model::CacheSettingsRecord& record);

class CCacheSettingsDlg : public CDialog {
public:
    CCacheSettingsDlg();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnDefault();
    void OnOK() override;

    model::CacheSettingsRecord m_record;  // the set as read
    std::array<int, kCacheFieldCount> m_values{};

private:
    void TakeRecord();
    void Fail();
};

}  // namespace guiconsole
