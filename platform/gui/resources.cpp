/*
 * Holds the program's resources in one map per kind, keyed by id. The Register functions fill the
 * maps and the lookup functions read them, so a resource must be registered before it is looked
 * up. Missing ids give null, nullopt or an empty string, depending on the function.
 */
#include "platform/gui/resources.h"

#include <map>

// The item keeps the text pointer, not a copy, so the text must outlive it.
MenuItemResource MenuCommand(UINT id, const char* text) { return MenuItemResource{id, text, {}, false}; }
MenuItemResource MenuSeparator() { return MenuItemResource{}; }
MenuItemResource MenuPopup(const char* text, std::vector<MenuItemResource> items) {
    return MenuItemResource{0, text, std::move(items), true};
}

namespace resources {
namespace {

struct Registry {
    std::map<UINT, std::string> strings;
    std::map<UINT, MenuResource> menus;
    std::map<UINT, ToolBarResource> toolbars;
    std::map<UINT, AcceleratorTable> accelerators;
    std::map<UINT, std::span<const uint8_t>> bitmaps;
    std::map<UINT, DialogResource> dialogs;
};

Registry& Get() {
    // Built on the first call, so registering from another file's static initialiser works in any
    // order.
    static Registry registry;
    return registry;
}

template <typename Map, typename Item>
void Add(Map& map, std::span<const Item> items) {
    // Registering an id again replaces the earlier entry.
    for (const Item& item : items) map.insert_or_assign(item.id, item);
}

}  // namespace

void RegisterStrings(std::span<const StringResource> strings) {
    for (const auto& s : strings) Get().strings.insert_or_assign(s.id, s.text ? s.text : "");
}
void RegisterMenus(std::span<const MenuResource> menus) { Add(Get().menus, menus); }
void RegisterToolBars(std::span<const ToolBarResource> toolbars) { Add(Get().toolbars, toolbars); }
void RegisterAccelerators(std::span<const AcceleratorTable> tables) { Add(Get().accelerators, tables); }
void RegisterBitmaps(std::span<const BitmapResource> bitmaps) {
    // Only the span is stored; the image bytes must stay alive as long as the registry uses them.
    for (const auto& b : bitmaps) Get().bitmaps.insert_or_assign(b.id, b.png);
}
void RegisterDialogs(std::span<const DialogResource> dialogs) { Add(Get().dialogs, dialogs); }

std::optional<std::string> String(UINT id) {
    auto it = Get().strings.find(id);
    if (it == Get().strings.end()) return std::nullopt;
    return it->second;
}

template <typename Map>
static const typename Map::mapped_type* Find(const Map& map, UINT id) {
    auto it = map.find(id);
    // The pointer stays valid when other ids are added, as std::map does not move its entries;
    // registering the same id again changes the object it points to.
    return it == map.end() ? nullptr : &it->second;
}

const MenuResource* Menu(UINT id) { return Find(Get().menus, id); }
const ToolBarResource* ToolBar(UINT id) { return Find(Get().toolbars, id); }
const AcceleratorTable* Accelerators(UINT id) { return Find(Get().accelerators, id); }
const DialogResource* Dialog(UINT id) { return Find(Get().dialogs, id); }
std::vector<UINT> DialogIds() {
    std::vector<UINT> ids;
    // The map is sorted, so the ids come out in ascending order.
    for (const auto& [id, dialog] : Get().dialogs) ids.push_back(id);
    return ids;
}
std::optional<std::span<const uint8_t>> Bitmap(UINT id) {
    auto it = Get().bitmaps.find(id);
    if (it == Get().bitmaps.end()) return std::nullopt;
    return it->second;
}

std::string CommandPrompt(UINT id) {
    const std::string s = String(id).value_or("");
    // A command string holds prompt and tooltip parted by a line break: "Open a file\nOpen" gives
    // "Open a file" here and "Open" as tooltip. Without a break both are the whole string.
    return s.substr(0, s.find('\n'));
}

std::string CommandTooltip(UINT id) {
    const std::string s = String(id).value_or("");
    const size_t nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

}  // namespace resources

std::string LoadStringResource(UINT id) { return resources::String(id).value_or(""); }
