// The held backup's host contract, checked the same way natively (where
// remove_file models Windows' sharing) and under Wine (held_file_probe.exe,
// Windows' own sharing rules): from the moment the file has its name until
// it is released, it cannot be deleted; a second file never takes its
// name; once released it can go. Exit status 0 when every check holds.
#include <cstdio>
#include <string>

#include "io/output_file.h"
#include "io/paths.h"

namespace {

int failures = 0;

void expect(const char* what, bool holds)
{
    if (!holds) {
        std::printf("FAIL %s\n", what);
        ++failures;
    }
}

// A new file of `name` holding a few bytes, committed held.
Commit commit_held(const std::u16string& name, HeldFile*& held)
{
    OutputFile* file = file_create(name.c_str());
    if (!file)
        return Commit::failed;
    if (!file_write(file, "\xFF\xFE", 2)) {
        file_discard(file);
        return Commit::failed;
    }
    return file_commit_held(file, held);
}

}  // namespace

int main()
{
    const std::u16string name = full_path(u"held_file_probe.reg");
    remove_file(name);
    HeldFile* held = nullptr;
    expect("the file is committed held", commit_held(name, held) == Commit::done && held != nullptr);
    expect("a held file cannot be deleted", remove_file(name) == ERROR_SHARING_VIOLATION);
    HeldFile* second = nullptr;
    expect("a second file does not take its name", commit_held(name, second) == Commit::name_taken);
    file_release(second);
    file_release(held);
    expect("a released file can be deleted", remove_file(name) == ERROR_SUCCESS);
    std::printf(failures == 0 ? "held file probe: all checks hold\n" : "held file probe: %d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}
