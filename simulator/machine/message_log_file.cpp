/*
 * Turns message log sections of the machine file into log entries and back. Reading and writing
 * share the key tables, so a key has one name and one limit in both directions. A controller must
 * already exist when its sections are read, and entries are appended in file order.
 */
#include "simulator/machine/message_log_file.h"

#include "simulator/machine/key_table.h"

namespace sim {
namespace {

const KeyTable<MessageLogEntry>& MessageKeys() {
    static const KeyTable<MessageLogEntry> keys = {
        CountKey("kind", &MessageLogEntry::kind, 0, 0xFFFFFFFF),
        TextKey("source", &MessageLogEntry::source, MaxMessageSourceBytes),
        TextKey("text", &MessageLogEntry::text, MaxMessageTextBytes),
    };
    return keys;
}

const KeyTable<MessageLog>& CursorKeys() {
    // The upper bound is the full log's size, since a cursor may stand one past the last entry.
    static const KeyTable<MessageLog> keys = {CountKey("cursor", &MessageLog::cursor, 0, MaxMessageLogEntries)};
    return keys;
}

}  // namespace

bool IsMessageLogSection(const std::string& name) { return name == "message" || name == "message_cursor"; }

bool ReadMessageLogSection(const TextSection& s, Machine& m, std::string& error) {
    auto n = s.args.size() == 1 ? ParseUnsigned(s.args[0], MaxControllers - 1) : std::nullopt;
    if (!n) return error = LineError(s.line, "[" + s.name + "] needs a controller number"), false;
    Controller* c = m.Find(static_cast<int>(*n));
    if (!c) return error = LineError(s.line, "[" + s.name + "] before its [controller] section"), false;
    MessageLog& log = c->messageLog;
    if (s.name == "message_cursor") return ReadKeySection(CursorKeys(), s, log, error);
    if (log.entries.size() >= MaxMessageLogEntries)
        return error = LineError(s.line, "too many [message] sections"), false;
    MessageLogEntry e;
    // The entry is filled in a local first, so a faulty section adds nothing to the log.
    if (!ReadKeySection(MessageKeys(), s, e, error)) return false;
    log.entries.push_back(std::move(e));
    return true;
}

std::string WriteMessageLog(int controller, const MessageLog& log) {
    std::string t;
    const std::string n = std::to_string(controller);
    for (const MessageLogEntry& e : log.entries) t += WriteKeySection("message " + n, MessageKeys(), e);
    // A cursor of 0 is the default and is left out.
    if (log.cursor != 0) t += WriteKeySection("message_cursor " + n, CursorKeys(), log);
    return t;
}

}  // namespace sim
