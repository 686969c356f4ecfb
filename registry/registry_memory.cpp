// The in-memory registry of the native build. It follows the Win32
// contracts the tool relies on, as observed under Wine 8 where in doubt:
// names compare ignoring case (by a fixed case table), subkeys enumerate
// sorted by their lowercase form, values in creation order, too-small
// buffers give ERROR_MORE_DATA, a create makes at most 32 levels, and links
// are followed as Wine follows them.
#include "registry/registry_memory.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "text/bytes.h"
#include "text/format.h"
#include "text/text.h"

namespace {

// Wine follows a chain of 32 links and refuses a 33rd with
// ERROR_INVALID_PARAMETER; a link to itself fails the same way.
constexpr int MAX_LINK_CHAIN = 32;
const char16_t LINK_VALUE[] = u"SymbolicLinkValue";

// "You can create up to 32 levels at a time through a single registry API
// call" (Registry element size limits). A create that would make more makes
// none and fails with ERROR_INVALID_PARAMETER, the code of the name limits:
// Microsoft names none, and the probe's Windows run prints Windows' own.
constexpr std::size_t MAX_LEVELS_PER_CREATE = 32;

struct MemValue {
    std::u16string name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
};

struct MemKey {
    std::u16string name;
    std::u16string folded;
    std::weak_ptr<MemKey> parent;  // empty for a root; expired once detached
    bool deleted = false;
    // A link: its SymbolicLinkValue names the key it leads to.
    bool link = false;
    // The rights its DACL denies: an open asking for any of them fails.
    std::uint32_t denied = 0;
    std::map<std::u16string, std::shared_ptr<MemKey>> subkeys;  // by `folded`
    // Enumeration order by index, rebuilt after the subkeys change.
    std::vector<MemKey*> subkey_order;
    bool order_stale = false;
    std::vector<MemValue> values;  // creation order
    std::unordered_map<std::u16string, std::size_t> value_index;
};

// A handle names its key by the path it was opened with, so that a fault
// given as that path matches also where a link on it led elsewhere: the
// key after the last link followed (`anchor`) is named `anchor_name`.
struct Handle {
    std::shared_ptr<MemKey> key;
    std::uint32_t access;
    std::shared_ptr<MemKey> anchor;
    std::u16string anchor_name;
};

struct ArmedFault {
    RegFault fault;
    std::uint64_t seen = 0;
};

struct MemRegistry {
    std::shared_ptr<MemKey> hklm = std::make_shared<MemKey>();
    std::shared_ptr<MemKey> hkcu = std::make_shared<MemKey>();
    std::shared_ptr<MemKey> hku = std::make_shared<MemKey>();
    std::map<std::uintptr_t, Handle> handles;
    std::uintptr_t next_handle = 0x100;
    std::vector<ArmedFault> faults;
    std::map<RegCall, std::uint64_t> calls;
};

MemRegistry& registry()
{
    static MemRegistry instance;
    return instance;
}

// Non-ASCII case pairs as Windows' case table has them for the common
// scripts: a lowercase unit in a range maps to its capital, either by a
// shift or, in ranges of alternating pairs, to the unit before it. Only
// pairs that map back are there, as in Windows' table: dotless i, long s,
// final sigma, the micro sign and sharp s have no capital. A fixed table,
// so that the build host's C library does not decide which names are one.
constexpr int PAIRS = 0;
struct CaseRange {
    char16_t first, last;
    int shift;  // PAIRS: `first` is a capital, capitals and small letters alternate
};
constexpr CaseRange CASE_RANGES[] = {
    {0x00E0, 0x00F6, -32},   {0x00F8, 0x00FE, -32},   {0x00FF, 0x00FF, 0x0178 - 0x00FF},
    {0x0100, 0x012F, PAIRS}, {0x0132, 0x0137, PAIRS}, {0x0139, 0x0148, PAIRS},
    {0x014A, 0x0177, PAIRS}, {0x0179, 0x017E, PAIRS}, {0x03AC, 0x03AC, -38},
    {0x03AD, 0x03AF, -37},   {0x03B1, 0x03C1, -32},   {0x03C3, 0x03CB, -32},
    {0x03CC, 0x03CC, -64},   {0x03CD, 0x03CE, -63},   {0x0430, 0x044F, -32},
    {0x0450, 0x045F, -80},   {0x0460, 0x0481, PAIRS}, {0x048A, 0x04BF, PAIRS},
    {0x04C1, 0x04CE, PAIRS}, {0x04D0, 0x052F, PAIRS}, {0x0561, 0x0586, -48},
    {0x1E00, 0x1E95, PAIRS}, {0x1EA0, 0x1EFF, PAIRS}, {0xFF41, 0xFF5A, -32},
};

// Names are equal when their uppercase forms are, as the registry compares
// them; ASCII folds down so that the sort order is Wine's ('_' before the
// letters).
char16_t fold_unit(char16_t unit)
{
    if (unit < 0x80)
        return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
    for (const CaseRange& range : CASE_RANGES) {
        if (unit < range.first || unit > range.last)
            continue;
        if (range.shift != PAIRS)
            return static_cast<char16_t>(unit + range.shift);
        return (unit - range.first) % 2 ? static_cast<char16_t>(unit - 1) : unit;
    }
    return unit;
}

std::u16string fold_name(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& unit : folded)
        unit = fold_unit(unit);
    return folded;
}

bool is_root(RegKey key)
{
    return key == hkey_local_machine() || key == hkey_current_user() || key == memreg_hkey_users();
}

std::shared_ptr<MemKey> root_node(RegKey key)
{
    if (key == hkey_local_machine())
        return registry().hklm;
    return key == memreg_hkey_users() ? registry().hku : registry().hkcu;
}

const char16_t* root_name(RegKey key)
{
    if (key == hkey_local_machine())
        return u"HKLM";
    return key == memreg_hkey_users() ? u"HKU" : u"HKCU";
}

std::u16string full_path(const MemKey* key)
{
    std::vector<const MemKey*> chain;
    std::shared_ptr<MemKey> up;
    for (; (up = key->parent.lock()); key = up.get())
        chain.push_back(key);
    std::u16string path = key == registry().hklm.get()   ? u"HKLM"
                          : key == registry().hkcu.get() ? u"HKCU"
                          : key == registry().hku.get()  ? u"HKU"
                                                         : u"(deleted)";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += u'\\';
        path += (*it)->name;
    }
    return path;
}

std::vector<std::u16string_view> split_path(const char16_t* path) { return split_key_path(path ? path : u""); }

void append_parts(std::u16string& text, const std::vector<std::u16string_view>& parts, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        text += u'\\';
        text += parts[i];
    }
}

// The key's path as its handle names it: from the anchor down as the keys
// are named now, or the key's own path once it has left the anchor's tree.
std::u16string handle_path(const Handle& handle)
{
    std::vector<const MemKey*> chain;
    const MemKey* key = handle.key.get();
    for (; key && key != handle.anchor.get(); key = key->parent.lock().get())
        chain.push_back(key);
    if (!key)
        return full_path(handle.key.get());
    std::u16string path = handle.anchor_name;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += u'\\';
        path += (*it)->name;
    }
    return path;
}

// The path a call names: the handle's path, then `path` below it.
std::u16string target_path(RegKey parent, const MemKey* node, const char16_t* path)
{
    std::u16string text;
    if (is_root(parent)) {
        text = root_name(parent);
    } else {
        auto it = registry().handles.find(reinterpret_cast<std::uintptr_t>(parent));
        text = it != registry().handles.end() ? handle_path(it->second) : node ? full_path(node) : std::u16string();
    }
    std::vector<std::u16string_view> parts = split_path(path);
    append_parts(text, parts, parts.size());
    return text;
}

std::shared_ptr<MemKey> find_subkey(MemKey& key, std::u16string_view name)
{
    auto it = key.subkeys.find(fold_name(name));
    return it == key.subkeys.end() ? nullptr : it->second;
}

const std::vector<MemKey*>& subkeys_in_order(MemKey& key)
{
    if (key.order_stale || key.subkey_order.size() != key.subkeys.size()) {
        key.subkey_order.clear();
        for (auto& entry : key.subkeys)
            key.subkey_order.push_back(entry.second.get());
        key.order_stale = false;
    }
    return key.subkey_order;
}

void insert_subkey(MemKey& parent, const std::shared_ptr<MemKey>& child)
{
    parent.subkeys[child->folded] = child;
    parent.order_stale = true;
}

std::shared_ptr<MemKey> remove_subkey(MemKey& parent, const std::u16string& folded)
{
    auto it = parent.subkeys.find(folded);
    std::shared_ptr<MemKey> child = it->second;
    parent.subkeys.erase(it);
    parent.order_stale = true;
    return child;
}

bool fault_matches(const RegFault& fault, RegCall call, const std::u16string& path, std::uint32_t index,
                   std::uint32_t asked)
{
    if (fault.call != RegCall::any && fault.call != call)
        return false;
    if ((asked & fault.access) != fault.access)
        return false;
    if (!fault.path.empty() && fold_name(fault.path) != fold_name(path))
        return false;
    return fault.index == ANY_INDEX || fault.index == index;
}

// Counts the call and returns the injected status, or ERROR_SUCCESS. The
// key's path is only worked out when a fault could match it.
Status account_call(RegCall call, RegKey handle, const MemKey* key, const char16_t* relative = nullptr,
                    std::uint32_t index = ANY_INDEX, std::uint32_t asked = 0)
{
    MemRegistry& reg = registry();
    ++reg.calls[call];
    ++reg.calls[RegCall::any];
    if (reg.faults.empty())
        return ERROR_SUCCESS;
    std::u16string path = key ? target_path(handle, key, relative) : std::u16string();
    for (ArmedFault& armed : reg.faults) {
        if (!fault_matches(armed.fault, call, path, index, asked))
            continue;
        ++armed.seen;
        if (armed.fault.nth != 0 && armed.fault.nth != armed.seen)
            continue;
        if (armed.fault.observe)
            armed.fault.observe();
        if (armed.fault.out_of_memory)
            throw std::bad_alloc();
        if (armed.fault.status == ERROR_SUCCESS)
            continue;
        return armed.fault.status;
    }
    return ERROR_SUCCESS;
}

// The key behind a handle, with the access it was opened with.
Status resolve(RegKey key, std::shared_ptr<MemKey>* node, std::uint32_t* access)
{
    if (is_root(key)) {
        *node = root_node(key);
        *access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    auto it = registry().handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == registry().handles.end())
        return ERROR_INVALID_HANDLE;
    *node = it->second.key;
    *access = it->second.access;
    return (*node)->deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

RegKey add_handle(Handle handle)
{
    MemRegistry& reg = registry();
    std::uintptr_t id = reg.next_handle;
    reg.next_handle += 4;
    reg.handles[id] = std::move(handle);
    return reinterpret_cast<RegKey>(id);
}

Status check_path(const char16_t* path)
{
    if (path && path[0] == u'\\')
        return ERROR_BAD_PATHNAME;
    for (std::u16string_view part : split_path(path)) {
        if (part.size() > MAX_KEY_NAME)
            return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

std::shared_ptr<MemKey> create_child(const std::shared_ptr<MemKey>& parent, std::u16string_view name)
{
    auto child = std::make_shared<MemKey>();
    child->name = std::u16string(name);
    child->folded = fold_name(name);
    child->parent = parent;
    insert_subkey(*parent, child);
    return child;
}

void mark_deleted(MemKey& key)
{
    key.deleted = true;
    for (auto& entry : key.subkeys)
        mark_deleted(*entry.second);
}

void detach(MemKey& key)
{
    std::shared_ptr<MemKey> parent = key.parent.lock();
    std::shared_ptr<MemKey> keep = remove_subkey(*parent, key.folded);
    mark_deleted(*keep);
    keep->parent.reset();
}

MemValue* find_value(MemKey& key, std::u16string_view name)
{
    auto it = key.value_index.find(fold_name(name));
    return it == key.value_index.end() ? nullptr : &key.values[it->second];
}

void store_value(MemKey& key, std::u16string_view name, std::uint32_t type, std::vector<std::uint8_t> bytes)
{
    if (MemValue* existing = find_value(key, name)) {
        existing->type = type;
        existing->data = std::move(bytes);
        return;
    }
    key.value_index[fold_name(name)] = key.values.size();
    key.values.push_back(MemValue{std::u16string(name), type, std::move(bytes)});
}

// The NT path a link holds, when its SymbolicLinkValue is of type REG_LINK.
bool link_target(MemKey& link, std::u16string* target)
{
    const MemValue* value = find_value(link, LINK_VALUE);
    if (!value || value->type != REG_LINK)
        return false;
    target->resize(value->data.size() / 2);
    for (std::size_t i = 0; i < target->size(); ++i)
        (*target)[i] = read_utf16le_unit(value->data.data() + 2 * i);
    return true;
}

// The root an NT path names and the key path below it:
// \REGISTRY\MACHINE is HKLM; \REGISTRY\USER\<SID>_Classes is that key of
// HKEY_USERS (a user's classes hive); \REGISTRY\USER\<SID> is HKCU
// whatever the SID, since this registry has one user. Its prefix is matched
// strictly.
bool split_nt_path(std::u16string_view path, std::shared_ptr<MemKey>* root, std::u16string_view* rest)
{
    auto take = [&path](std::u16string_view prefix) {
        if (path.size() < prefix.size() || fold_name(path.substr(0, prefix.size())) != fold_name(prefix))
            return false;
        std::u16string_view after = path.substr(prefix.size());
        if (!after.empty() && after.front() != u'\\')
            return false;
        path = after;
        return true;
    };
    if (take(u"\\REGISTRY\\MACHINE")) {
        *root = registry().hklm;
    } else if (take(u"\\REGISTRY\\USER")) {
        if (path.size() < 2 || path[1] == u'\\')
            return false;
        std::size_t cut = path.find(u'\\', 1);
        std::u16string_view user = path.substr(1, cut == std::u16string_view::npos ? path.size() - 1 : cut - 1);
        std::u16string_view hive(u"_Classes");
        if (user.size() > hive.size() && fold_name(user.substr(user.size() - hive.size())) == fold_name(hive)) {
            // The hive's key is the rest's first component, below HKEY_USERS.
            *root = registry().hku;
            *rest = path;
            return true;
        }
        path = cut == std::u16string_view::npos ? std::u16string_view() : path.substr(cut);
        *root = registry().hkcu;
    } else {
        return false;
    }
    *rest = path;
    return true;
}

// What a path walk does with a key that is not there.
enum class Missing { fail, create_last, create_all };

// Where a walk last followed a link: the key it led to, reached after the
// first `parts` components of the path (null: no link was followed).
struct Trail {
    std::shared_ptr<MemKey> anchor;
    std::size_t parts = 0;
};

Status follow_link(MemKey& link, bool create, int depth, std::shared_ptr<MemKey>* out);

// Walks `parts` below `key` as the registry opens a path: a link met on the
// way is followed, one at the end too unless `open_link`. A path below a
// link's own handle starts at its target, as under Wine.
Status walk_parts(std::shared_ptr<MemKey> key, const std::vector<std::u16string_view>& parts, bool open_link,
                  Missing missing, int depth, std::shared_ptr<MemKey>* out, Trail* trail = nullptr)
{
    if (!parts.empty() && key->link) {
        if (Status status = follow_link(*key, missing != Missing::fail, depth, &key))
            return status;
        if (trail)
            *trail = Trail{key, 0};
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        bool create = missing == Missing::create_all || (missing == Missing::create_last && last);
        std::shared_ptr<MemKey> child = find_subkey(*key, parts[i]);
        if (!child && !create)
            return ERROR_FILE_NOT_FOUND;
        if (!child)
            child = create_child(key, parts[i]);
        else if (child->link && !(last && open_link)) {
            if (Status status = follow_link(*child, create, depth, &child))
                return status;
            if (trail)
                *trail = Trail{child, i + 1};
        }
        key = child;
    }
    *out = key;
    return ERROR_SUCCESS;
}

// The key a link leads to. Creating through a link makes its target when
// the target's parent exists, as Wine does; a missing parent is not made.
Status follow_link(MemKey& link, bool create, int depth, std::shared_ptr<MemKey>* out)
{
    if (depth >= MAX_LINK_CHAIN)
        return ERROR_INVALID_PARAMETER;
    std::u16string target;
    std::shared_ptr<MemKey> root;
    std::u16string_view rest;
    if (!link_target(link, &target) || !split_nt_path(target, &root, &rest))
        return ERROR_FILE_NOT_FOUND;
    return walk_parts(root, split_key_path(rest), false, create ? Missing::create_last : Missing::fail, depth + 1, out);
}

// RegDeleteTreeW as Wine runs it: each first subkey again through its name
// (a link is followed, so its target's tree goes), then the key through its
// path (RegDeleteKeyW follows a link too). A link stays behind and the next
// pass over it fails. Without links it removes the tree; a link loop nests
// without end, which Wine ends with a stack overflow.
Status delete_tree_at(const std::shared_ptr<MemKey>& base, const std::vector<std::u16string_view>& parts,
                      std::size_t level)
{
    if (level > MAX_TREE_DEPTH)
        return ERROR_STACK_OVERFLOW;
    std::shared_ptr<MemKey> key;
    if (Status status = walk_parts(base, parts, false, Missing::fail, 0, &key))
        return status;
    while (!key->subkeys.empty()) {
        std::u16string name = key->subkeys.begin()->second->name;
        if (Status status = delete_tree_at(key, {name}, level + 1))
            return status;
    }
    if (parts.empty() || key->parent.expired()) {
        // Without a subkey path the key itself stays; only what is below goes.
        key->values.clear();
        key->value_index.clear();
        return ERROR_SUCCESS;
    }
    std::shared_ptr<MemKey> doomed;
    if (Status status = walk_parts(base, parts, false, Missing::fail, 0, &doomed))
        return status;
    if (!doomed->subkeys.empty())
        return ERROR_ACCESS_DENIED;
    detach(*doomed);
    return ERROR_SUCCESS;
}

// The check of a key's DACL on an open: every right asked for must be granted.
Status check_rights(const MemKey& key, std::uint32_t access)
{
    return (key.denied & access) != 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// RegRenameKey needs DELETE on every key of the subtree it renames.
bool deletable_tree(const MemKey& key)
{
    if ((key.denied & DELETE) != 0)
        return false;
    for (const auto& entry : key.subkeys) {
        if (!deletable_tree(*entry.second))
            return false;
    }
    return true;
}

bool fits(std::size_t units, const std::uint32_t* capacity) { return units < *capacity; }

void append_hex_bytes(std::u16string& out, const std::vector<std::uint8_t>& data)
{
    out.reserve(out.size() + data.size() * 2);
    for (std::uint8_t byte : data)
        append_hex_byte(out, byte);
}

// A link shows its target and is not entered, so a link loop cannot loop.
void dump_key(std::u16string& out, MemKey& key, const std::u16string& relative)
{
    out += u"[" + relative + u"]\n";
    std::u16string target;
    bool shows_target = key.link && link_target(key, &target);
    if (key.link)
        out += u"  link \"" + target + u"\"\n";
    for (const MemValue& value : key.values) {
        if (shows_target && fold_name(value.name) == fold_name(LINK_VALUE))
            continue;
        append_formatted(out, u"  \"%s\" %ld ", {value.name, static_cast<long>(value.type)});
        append_hex_bytes(out, value.data);
        out += u'\n';
    }
    if (key.link)
        return;
    for (const auto& entry : key.subkeys) {
        MemKey& child = *entry.second;
        dump_key(out, child, relative.empty() ? child.name : relative + u"\\" + child.name);
    }
}

// The common start of every call: the handle resolved, the call counted,
// an injected fault returned, then the path and the handle's access checked.
Status begin_call(RegCall call, RegKey key, std::uint32_t needed_access, std::shared_ptr<MemKey>* node,
                  const char16_t* relative = nullptr, std::uint32_t index = ANY_INDEX, std::uint32_t asked = 0)
{
    std::uint32_t access = 0;
    Status status = resolve(key, node, &access);
    if (Status injected = account_call(call, key, node->get(), relative, index, asked))
        return injected;
    if (status != ERROR_SUCCESS)
        return status;
    if ((status = check_path(relative)) != ERROR_SUCCESS)
        return status;
    return (access & needed_access) == needed_access ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The handle of a key a walk from `parent` along `parts` reached: named
// below the parent's name, or below the last link the walk followed.
Handle new_handle(RegKey parent, const std::shared_ptr<MemKey>& key, std::uint32_t access,
                  const std::vector<std::u16string_view>& parts, const Trail& trail)
{
    Handle handle{key, access, nullptr, {}};
    auto it = registry().handles.find(reinterpret_cast<std::uintptr_t>(parent));
    if (trail.anchor) {
        handle.anchor = trail.anchor;
        handle.anchor_name = it != registry().handles.end() ? handle_path(it->second) : root_name(parent);
        append_parts(handle.anchor_name, parts, trail.parts);
    } else if (it != registry().handles.end()) {
        handle.anchor = it->second.anchor;
        handle.anchor_name = it->second.anchor_name;
    } else {
        handle.anchor = root_node(parent);
        handle.anchor_name = root_name(parent);
    }
    return handle;
}

// Type and data as RegQueryValueExW and RegEnumValueW hand them out: a
// null buffer asks for the size only; one too small gets ERROR_MORE_DATA
// and the size it needs.
Status copy_data(const MemValue& value, std::uint32_t* type, std::uint8_t* data, std::uint32_t* data_bytes)
{
    if (type)
        *type = value.type;
    if (!data_bytes)
        return ERROR_SUCCESS;
    std::uint32_t size = static_cast<std::uint32_t>(value.data.size());
    bool too_small = data && size > *data_bytes;
    if (data && !too_small)
        std::copy(value.data.begin(), value.data.end(), data);
    *data_bytes = size;
    return too_small ? ERROR_MORE_DATA : ERROR_SUCCESS;
}

}  // namespace

void memreg_reset() { registry() = MemRegistry(); }

std::size_t memreg_open_handles() { return registry().handles.size(); }

void memreg_add_fault(const RegFault& fault) { registry().faults.push_back(ArmedFault{fault, 0}); }

void memreg_clear_faults() { registry().faults.clear(); }

std::uint64_t memreg_call_count(RegCall call)
{
    auto it = registry().calls.find(call);
    return it == registry().calls.end() ? 0 : it->second;
}

Status memreg_add_link(RegKey root, const char16_t* path, const char16_t* nt_target)
{
    std::vector<std::u16string_view> parts = split_path(path);
    if (parts.empty())
        return ERROR_INVALID_PARAMETER;
    std::u16string_view name = parts.back();
    parts.pop_back();
    std::shared_ptr<MemKey> parent;
    if (Status status = walk_parts(root_node(root), parts, false, Missing::create_all, 0, &parent))
        return status;
    if (find_subkey(*parent, name))
        return ERROR_ALREADY_EXISTS;
    std::shared_ptr<MemKey> link = create_child(parent, name);
    link->link = true;
    std::vector<std::uint8_t> bytes;
    for (const char16_t* unit = nt_target; *unit; ++unit)
        append_utf16le_unit(bytes, *unit);
    store_value(*link, LINK_VALUE, REG_LINK, std::move(bytes));
    return ERROR_SUCCESS;
}

Status memreg_deny_access(RegKey root, const char16_t* path, std::uint32_t access)
{
    std::shared_ptr<MemKey> key;
    if (walk_parts(root_node(root), split_path(path), true, Missing::fail, 0, &key) != ERROR_SUCCESS)
        return ERROR_FILE_NOT_FOUND;
    key->denied = access;
    return ERROR_SUCCESS;
}

Status memreg_add_key(RegKey root, const char16_t* path)
{
    std::shared_ptr<MemKey> key;
    return walk_parts(root_node(root), split_path(path), false, Missing::create_all, 0, &key);
}

std::u16string memreg_dump(RegKey root, const char16_t* path)
{
    std::shared_ptr<MemKey> key;
    if (walk_parts(root_node(root), split_path(path), false, Missing::fail, 0, &key) != ERROR_SUCCESS)
        return u"missing\n";
    std::u16string out;
    dump_key(out, *key, u"");
    return out;
}

std::u16string memreg_fold_name(std::u16string_view name) { return fold_name(name); }

Status reg_open_key_ex(RegKey parent, const char16_t* path, std::uint32_t options, std::uint32_t access, RegKey* out)
{
    *out = nullptr;
    std::shared_ptr<MemKey> base;
    if (Status status = begin_call(RegCall::open_key, parent, 0, &base, path, ANY_INDEX, access))
        return status;
    std::shared_ptr<MemKey> key;
    bool open_link = (options & REG_OPTION_OPEN_LINK) != 0;
    std::vector<std::u16string_view> parts = split_path(path);
    Trail trail;
    if (Status status = walk_parts(base, parts, open_link, Missing::fail, 0, &key, &trail))
        return status;
    if (Status status = check_rights(*key, access))
        return status;
    *out = add_handle(new_handle(parent, key, access, parts, trail));
    return ERROR_SUCCESS;
}

Status reg_close_key(RegKey key)
{
    if (is_root(key))
        return account_call(RegCall::close_key, key, root_node(key).get());
    auto it = registry().handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == registry().handles.end()) {
        account_call(RegCall::close_key, key, nullptr);
        return ERROR_INVALID_HANDLE;
    }
    Status injected = account_call(RegCall::close_key, key, it->second.key.get());
    // A failing close still releases the handle, as closing a valid handle does.
    registry().handles.erase(it);
    return injected;
}

namespace {

// How many of `parts` a create would make: those past the longest start of
// the path that opens, through links as the create walks them.
std::size_t missing_levels(std::shared_ptr<MemKey> key, const std::vector<std::u16string_view>& parts)
{
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::shared_ptr<MemKey> next;
        if (walk_parts(key, {parts[i]}, false, Missing::fail, 0, &next) != ERROR_SUCCESS)
            return parts.size() - i;
        key = next;
    }
    return 0;
}

}  // namespace

Status reg_create_key(RegKey parent, const char16_t* path, std::uint32_t access, RegKey* out)
{
    *out = nullptr;
    std::shared_ptr<MemKey> base;
    if (Status status = begin_call(RegCall::create_key, parent, 0, &base, path, ANY_INDEX, access))
        return status;
    std::vector<std::u16string_view> parts = split_path(path);
    if (missing_levels(base, parts) > MAX_LEVELS_PER_CREATE)
        return ERROR_INVALID_PARAMETER;
    std::shared_ptr<MemKey> key;
    Trail trail;
    if (Status status = walk_parts(base, parts, false, Missing::create_all, 0, &key, &trail))
        return status;
    if (Status status = check_rights(*key, access))
        return status;
    *out = add_handle(new_handle(parent, key, access, parts, trail));
    return ERROR_SUCCESS;
}

Status reg_delete_tree(RegKey parent, const char16_t* path)
{
    std::shared_ptr<MemKey> base;
    if (Status status = begin_call(RegCall::delete_tree, parent, 0, &base, path))
        return status;
    return delete_tree_at(base, split_path(path), 0);
}

Status reg_delete_key_itself(RegKey key)
{
    std::shared_ptr<MemKey> node;
    std::uint32_t access = 0;
    Status status = resolve(key, &node, &access);
    if (Status injected = account_call(RegCall::delete_key_itself, key, node.get()))
        return injected;
    // A predefined root is no handle of a key of its own to NtDeleteKey.
    if (status == ERROR_INVALID_HANDLE || is_root(key))
        return ERROR_INVALID_HANDLE;
    if ((access & DELETE) != DELETE)
        return ERROR_ACCESS_DENIED;
    // Wine deletes a key already deleted again without complaint.
    if (node->deleted)
        return ERROR_SUCCESS;
    if (!node->subkeys.empty())
        return ERROR_ACCESS_DENIED;
    detach(*node);
    return ERROR_SUCCESS;
}

Status reg_rename_key(RegKey key, const char16_t* new_name)
{
    std::shared_ptr<MemKey> node;
    if (Status status = begin_call(RegCall::rename_key, key, KEY_SET_VALUE, &node, nullptr))
        return status;
    std::u16string_view name = new_name ? new_name : u"";
    if (name.empty() || name.size() > MAX_KEY_NAME || name.find(u'\\') != std::u16string_view::npos)
        return ERROR_INVALID_PARAMETER;
    std::shared_ptr<MemKey> owner = node->parent.lock();
    if (!owner)
        return ERROR_ACCESS_DENIED;
    MemKey& parent = *owner;
    if (find_subkey(parent, name))
        return ERROR_ACCESS_DENIED;  // also the same key in other capitals
    if (!deletable_tree(*node))
        return ERROR_ACCESS_DENIED;
    std::shared_ptr<MemKey> keep = remove_subkey(parent, node->folded);
    keep->name = std::u16string(name);
    keep->folded = fold_name(name);
    insert_subkey(parent, keep);
    return ERROR_SUCCESS;
}

Status reg_enum_key(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t* name_units)
{
    std::shared_ptr<MemKey> node;
    if (Status status = begin_call(RegCall::enum_key, key, KEY_ENUMERATE_SUB_KEYS, &node, nullptr, index))
        return status;
    const std::vector<MemKey*>& order = subkeys_in_order(*node);
    if (index >= order.size())
        return ERROR_NO_MORE_ITEMS;
    const std::u16string& child = order[index]->name;
    if (!fits(child.size(), name_units))
        return ERROR_MORE_DATA;
    child.copy(name, child.size());
    name[child.size()] = u'\0';
    *name_units = static_cast<std::uint32_t>(child.size());
    return ERROR_SUCCESS;
}

Status reg_enum_value(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t* name_units, std::uint32_t* type,
                      std::uint8_t* data, std::uint32_t* data_bytes)
{
    std::shared_ptr<MemKey> node;
    if (Status status = begin_call(RegCall::enum_value, key, KEY_QUERY_VALUE, &node, nullptr, index))
        return status;
    if (index >= node->values.size())
        return ERROR_NO_MORE_ITEMS;
    const MemValue& value = node->values[index];
    if (!fits(value.name.size(), name_units))
        return ERROR_MORE_DATA;
    value.name.copy(name, value.name.size());
    name[value.name.size()] = u'\0';
    *name_units = static_cast<std::uint32_t>(value.name.size());
    return copy_data(value, type, data, data_bytes);
}

// One enumeration of a value, as the tests count and fail them.
Status reg_enum_value_size(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t* name_units,
                           std::uint32_t* type, std::uint32_t* data_bytes)
{
    return reg_enum_value(key, index, name, name_units, type, nullptr, data_bytes);
}

namespace {

// The value a query names, as one query_value call.
Status queried_value(RegKey key, const char16_t* value_name, const MemValue** value)
{
    std::shared_ptr<MemKey> node;
    if (Status status = begin_call(RegCall::query_value, key, KEY_QUERY_VALUE, &node, nullptr))
        return status;
    *value = find_value(*node, value_name ? value_name : u"");
    return *value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

}  // namespace

Status reg_query_value(RegKey key, const char16_t* value_name, std::uint32_t* type, std::uint8_t* data,
                       std::uint32_t* data_bytes)
{
    const MemValue* value = nullptr;
    if (Status status = queried_value(key, value_name, &value))
        return status;
    return copy_data(*value, type, data, data_bytes);
}

Status reg_query_value_whole(RegKey key, const char16_t* value_name, std::uint32_t* type,
                             std::vector<std::uint8_t>& buffer, std::size_t* offset, std::uint32_t* size)
{
    const MemValue* value = nullptr;
    if (Status status = queried_value(key, value_name, &value))
        return status;
    buffer.assign(value->data.begin(), value->data.end());
    if (type)
        *type = value->type;
    *offset = 0;
    *size = static_cast<std::uint32_t>(value->data.size());
    return ERROR_SUCCESS;
}

Status reg_query_info_key(RegKey key, RegKeyInfo* info)
{
    std::shared_ptr<MemKey> node;
    if (Status status = begin_call(RegCall::query_info_key, key, KEY_QUERY_VALUE, &node, nullptr))
        return status;
    *info = RegKeyInfo{};
    info->subkey_count = static_cast<std::uint32_t>(node->subkeys.size());
    info->value_count = static_cast<std::uint32_t>(node->values.size());
    for (const auto& entry : node->subkeys)
        info->max_subkey_name = std::max(info->max_subkey_name, static_cast<std::uint32_t>(entry.second->name.size()));
    for (const MemValue& value : node->values) {
        info->max_value_name = std::max(info->max_value_name, static_cast<std::uint32_t>(value.name.size()));
        info->max_value_data = std::max(info->max_value_data, static_cast<std::uint32_t>(value.data.size()));
    }
    return ERROR_SUCCESS;
}

Status reg_set_value(RegKey key, const char16_t* value_name, std::uint32_t type, const std::uint8_t* data,
                     std::uint32_t data_bytes)
{
    std::shared_ptr<MemKey> node;
    if (Status status = begin_call(RegCall::set_value, key, KEY_SET_VALUE, &node, nullptr))
        return status;
    std::u16string_view name = value_name ? value_name : u"";
    if (name.size() > MAX_VALUE_NAME)
        return ERROR_INVALID_PARAMETER;
    store_value(*node, name, type, std::vector<std::uint8_t>(data, data ? data + data_bytes : data));
    return ERROR_SUCCESS;
}

Status reg_delete_value(RegKey key, const char16_t* value_name)
{
    std::shared_ptr<MemKey> node;
    if (Status status = begin_call(RegCall::delete_value, key, KEY_SET_VALUE, &node, nullptr))
        return status;
    auto it = node->value_index.find(fold_name(value_name ? value_name : u""));
    if (it == node->value_index.end())
        return ERROR_FILE_NOT_FOUND;
    std::size_t gone = it->second;
    node->value_index.erase(it);
    node->values.erase(node->values.begin() + static_cast<std::ptrdiff_t>(gone));
    // The values after it move up one place in creation order.
    for (auto& entry : node->value_index) {
        if (entry.second > gone)
            --entry.second;
    }
    return ERROR_SUCCESS;
}

bool reg_same_key_name(std::u16string_view a, std::u16string_view b) { return fold_name(a) == fold_name(b); }

std::u16string reg_fold_key_name(std::u16string_view name) { return fold_name(name); }

// CompareStringOrdinal's order: ASCII folds up as well, so '_' sorts after
// the letters here, unlike in the enumeration order.
int reg_compare_key_names(std::u16string_view a, std::u16string_view b)
{
    auto upper = [](std::u16string_view name) {
        std::u16string folded = fold_name(name);
        for (char16_t& unit : folded)
            if (unit >= u'a' && unit <= u'z')
                unit = static_cast<char16_t>(unit - 32);
        return folded;
    };
    return upper(a).compare(upper(b));
}
