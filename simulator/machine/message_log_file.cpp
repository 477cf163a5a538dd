#include "simulator/machine/message_log_file.h"

namespace sim {
namespace {

bool ReadLogEntry(const TextSection& s, MessageLogEntry& e, std::string& error) {
    for (const TextEntry& t : s.entries) {
        if (t.key == "kind") {
            auto v = ParseUnsigned(t.value, 0xFFFFFFFF);
            if (!v) return error = LineError(t.line, "'kind' expects a number"), false;
            e.kind = static_cast<uint32_t>(*v);
        } else if (t.key == "source" || t.key == "text") {
            auto v = ParseQuoted(t.value);
            const size_t room = t.key == "source" ? MaxMessageSourceBytes : MaxMessageTextBytes;
            if (!v || v->size() > room)
                return error = LineError(t.line, "'" + t.key + "' expects a quoted text of at most " + std::to_string(room) +
                                              " bytes"),
                       false;
            (t.key == "source" ? e.source : e.text) = *v;
        } else {
            return error = LineError(t.line, "unknown key '" + t.key + "' in [message]"), false;
        }
    }
    return true;
}

}  // namespace

bool IsMessageLogSection(const std::string& name) { return name == "message" || name == "message_cursor"; }

bool ReadMessageLogSection(const TextSection& s, Machine& m, std::string& error) {
    auto n = s.args.size() == 1 ? ParseUnsigned(s.args[0], MaxControllers - 1) : std::nullopt;
    if (!n) return error = LineError(s.line, "[" + s.name + "] needs a controller number"), false;
    Controller* c = m.Find(static_cast<int>(*n));
    if (!c) return error = LineError(s.line, "[" + s.name + "] before its [controller] section"), false;
    MessageLog& log = c->messageLog;
    if (s.name == "message_cursor") {
        for (const TextEntry& t : s.entries) {
            auto v = t.key == "cursor" ? ParseUnsigned(t.value, MaxMessageLogEntries) : std::nullopt;
            if (!v) return error = LineError(t.line, "[message_cursor] takes cursor = a number"), false;
            log.cursor = static_cast<uint32_t>(*v);
        }
        return true;
    }
    if (log.entries.size() >= MaxMessageLogEntries) return error = LineError(s.line, "too many [message] sections"), false;
    MessageLogEntry e;
    if (!ReadLogEntry(s, e, error)) return false;
    log.entries.push_back(std::move(e));
    return true;
}

std::string WriteMessageLog(int controller, const MessageLog& log) {
    std::string t;
    const std::string head = " " + std::to_string(controller) + "]\n";
    for (const MessageLogEntry& e : log.entries) {
        t += "\n[message" + head;
        t += "kind = " + std::to_string(e.kind) + "\n";
        t += "source = " + Quote(e.source) + "\n";
        t += "text = " + Quote(e.text) + "\n";
    }
    if (log.cursor != 0) t += "\n[message_cursor" + head + "cursor = " + std::to_string(log.cursor) + "\n";
    return t;
}

}  // namespace sim
