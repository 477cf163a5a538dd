/*
 * Puts the controller's hot plug lists and the disk's place into texts of the message table and
 * asks the user to plug the disk. With `lock` a first box names the stopped channels and drives,
 * and the second asks for the disk; without it only the second appears.
 */
#include "guiconsole/shared/hot_plug_prompt.h"

#include "guiconsole/shared/device_fields.h"
#include "guiconsole/shared/message_table.h"
#include "platform/gui/message_box.h"
#include "platform/gui/time_text.h"

namespace guiconsole {

std::string HotPlugChannels(const model::CController& c) {
    std::string text;
    // Needs c.hotPlug to be set. The second limit keeps a larger channelCount from reading past
    // the list.
    for (size_t i = 0; i < c.hotPlug->channelCount && i < c.hotPlug->channelList.size(); ++i)
        text += (i ? ", " : "") + devfield::ChannelLabel(c, c.hotPlug->channelList[i]);
    return text;
}

std::string HotPlugDrives(const model::CController& c) {
    std::string text;
    for (size_t i = 0; i < c.hotPlug->driveCount && i < c.hotPlug->driveList.size(); ++i)
        text += (i ? ", " : "") + std::to_string(c.hotPlug->driveList[i]);
    return text.empty() ? "-" : text;
}

bool HotPlugPrompt(const model::CController& c, int32_t channel, int32_t targetId, bool lock) {
    CString text;
    if (lock) {
        text.Format(GetMessageText("M2009"), HotPlugChannels(c).c_str(), HotPlugDrives(c).c_str());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    const std::string label = devfield::ChannelLabel(c, channel);
    // The fibre messages are given the label alone, the others the target ID as well, so texts and
    // arguments must be changed together.
    if (devfield::IsFibre(c, channel)) text.Format(GetMessageText(lock ? "M2011" : "M2016"), label.c_str());
    else text.Format(GetMessageText(lock ? "M2010" : "M2015"), label.c_str(), int(targetId));
    return AfxMessageBox(text, (lock ? MB_OK : MB_OKCANCEL) | MB_ICONEXCLAMATION) == IDOK;
}

}  // namespace guiconsole
