#include "classes/open_with.h"

#include <algorithm>
#include <vector>

#include "io/environment.h"
#include "registry/owned_key.h"

namespace {

// True when `key` has the subkey `name`; a missing one is no failure.
Status has_subkey(RegKey key, const char16_t* name, bool& has)
{
    OwnedKey sub;
    Status status = open_for_reading(key, name, sub);
    has = status == ERROR_SUCCESS;
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

Status has_value(RegKey key, const char16_t* name, bool& has)
{
    ValueData value;
    Status status = read_value(key, name, value);
    has = value.present;
    return status;
}

// A verb can open a file through its command line, a COM object that runs
// it (DelegateExecute, ExplorerCommandHandler) or a drop target. The
// command key is opened first, in one call: most verbs have one.
Status verb_can_open(RegKey shell, const std::u16string& verb, bool& can)
{
    OwnedKey command;
    std::u16string command_path = verb + u"\\command";
    Status status = open_for_reading(shell, command_path.c_str(), command);
    if (status == ERROR_SUCCESS) {
        ValueData value;
        std::u16string text;
        status = read_value(command.get(), nullptr, value);
        if (status == ERROR_SUCCESS && value_text(value, text) && !text.empty()) {
            can = true;
            return ERROR_SUCCESS;
        }
        if (status == ERROR_SUCCESS)
            status = has_value(command.get(), u"DelegateExecute", can);
    } else if (status == ERROR_FILE_NOT_FOUND) {
        status = ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS || can)
        return status;
    OwnedKey key;
    status = open_for_reading(shell, verb.c_str(), key);
    if (status == ERROR_SUCCESS)
        status = has_value(key.get(), u"ExplorerCommandHandler", can);
    if (status == ERROR_SUCCESS && !can)
        status = has_subkey(key.get(), u"DropTarget", can);
    return status;
}

Status some_verb_can_open(RegKey progid_key, bool& can)
{
    OwnedKey shell;
    Status status = open_for_reading(progid_key, u"shell", shell);
    if (status != ERROR_SUCCESS)
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    return for_each_subkey(shell.get(), [&](const std::u16string& verb) {
        Status verb_status = verb_can_open(shell.get(), verb, can);
        // Stop at the first verb that can; the walk ends on a status.
        return verb_status == ERROR_SUCCESS && can ? Status{ERROR_NO_MORE_ITEMS} : verb_status;
    });
}

bool is_mru_list(const std::u16string& name) { return name.size() == 7 && reg_same_key_name(name, u"MRUList"); }

}  // namespace

Status for_each_open_with_program(
    RegKey ext, const std::function<void(const std::u16string& value_name, const std::u16string& program)>& visit)
{
    OwnedKey list;
    Status status = open_for_reading(ext, u"OpenWithList", list);
    if (status != ERROR_SUCCESS)
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    // Buffers that grow on ERROR_MORE_DATA: most lists hold short names.
    std::vector<char16_t> name(64);
    std::vector<std::uint8_t> data(512);
    for (std::uint32_t index = 0; status == ERROR_SUCCESS; ++index) {
        std::uint32_t units = static_cast<std::uint32_t>(name.size());
        ValueData value;
        std::uint32_t bytes = static_cast<std::uint32_t>(data.size());
        status = reg_enum_value(list.get(), index, name.data(), &units, &value.type, data.data(), &bytes);
        if (status == ERROR_MORE_DATA) {
            RegKeyInfo info{};
            status = reg_query_info_key(list.get(), &info);
            name.resize(std::max(name.size(), std::size_t{info.max_value_name} + 1));
            data.resize(std::max(data.size(), std::size_t{info.max_value_data} + 2));
            --index;
            continue;
        }
        if (status != ERROR_SUCCESS)
            break;
        std::u16string value_name(name.data(), units);
        value.present = true;
        value.bytes.assign(data.begin(), data.begin() + bytes);
        std::u16string program;
        if (!is_mru_list(value_name) && value_text(value, program) && !program.empty())
            visit(value_name, program);
    }
    return status == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : status;
}

Status can_open_files(RegKey progid_key, bool& can)
{
    can = false;
    Status status = some_verb_can_open(progid_key, can);
    if (status == ERROR_SUCCESS && !can)
        status = has_subkey(progid_key, u"CLSID", can);
    if (status == ERROR_SUCCESS && !can)
        status = has_subkey(progid_key, u"shellex", can);
    if (status == ERROR_SUCCESS && !can)
        status = has_value(progid_key, u"IsShortcut", can);
    return status;
}

Status app_path_found(std::u16string_view name, FileCache& cache, bool& found, const RootKey*& root,
                      std::u16string& key_path)
{
    found = false;
    key_path = std::u16string(APP_PATHS_PATH) + u"\\" + std::u16string(name);
    struct View {
        const RootKey* root;
        std::uint32_t access;
    };
    std::vector<View> views{{&root_hkcu(), KEY_READ}};
    // HKLM's App Paths is redirected under WOW64; 64-bit Explorer reads
    // the 64-bit view, a 32-bit program's installer may write the other.
    if (running_under_wow64())
        views.push_back({&root_hklm(), KEY_READ | KEY_WOW64_64KEY});
    views.push_back({&root_hklm(), KEY_READ});
    for (const View& view : views) {
        root = view.root;
        OwnedKey key;
        Status status = open_key(view.root->handle, key_path.c_str(), view.access, key);
        if (status == ERROR_FILE_NOT_FOUND)
            continue;
        ValueData value;
        std::u16string path;
        if (status == ERROR_SUCCESS)
            status = read_value(key.get(), nullptr, value);
        if (status != ERROR_SUCCESS)
            return status;
        if (value_text(value, path) && find_program_file(path, cache).finding == FileFinding::found) {
            found = true;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_SUCCESS;
}
