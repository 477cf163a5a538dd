#pragma once
// Short forms of the controls that the windows' dialog templates list, written once for all
// of them (file-local copies would clash where sources are compiled together).

#include "platform/gui/resources.h"

namespace guiconsole {

inline ControlResource Label(const char* text) { return {ControlKind::Label, 0, text}; }
inline ControlResource Field(UINT id) { return {ControlKind::ReadOnlyEdit, id}; }
inline ControlResource Edit(UINT id) { return {ControlKind::Edit, id}; }
inline ControlResource Combo(UINT id) { return {ControlKind::Combo, id}; }
inline ControlResource Check(UINT id, const char* text) { return {ControlKind::Check, id, text}; }
inline ControlResource Radio(UINT id, const char* text, bool first = false) {
    return {ControlKind::Radio, id, text, first};
}
inline ControlResource Group(const char* text, bool beside = false) { return {ControlKind::Group, 0, text, beside}; }
inline ControlResource Button(UINT id, const char* text) { return {ControlKind::Button, id, text}; }
inline ControlResource Ok(const char* text = "OK") { return {ControlKind::Button, IDOK, text}; }
inline ControlResource Cancel() { return {ControlKind::Button, IDCANCEL, "Cancel"}; }

}  // namespace guiconsole
