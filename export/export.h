// The registry export writer: one ProgID's tree to a .reg file.
#pragma once

#include "registry/root_key.h"

void export_progid(const RootKey& root, const char16_t* classes_path, const char16_t* progid);
