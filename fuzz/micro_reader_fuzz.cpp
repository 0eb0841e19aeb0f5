// Feeds arbitrary bytes to the cube file reader. A refusal must be a storage error (or the type library's
// refusal of duplicated dimension names); anything else (a crash, a
// sanitizer report, another exception, a leak, a temporary file left behind) is a finding.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "olap/store/errors.h"
#include "olap/store/micro_reader.h"
#include "olap/store/micro_streams.h"
#include "tekvar/errors.h"
#include "support/temp_dir.h"

namespace {

// The reader's temporary files go to a directory of this process alone, so that a leftover one shows.
const char* private_tmp = nullptr;

bool tmp_is_empty() {
  DIR* d = opendir(private_tmp);
  if (d == nullptr) return true;
  bool empty = true;
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
  closedir(d);
  return empty;
}

void load(const uint8_t* data, size_t size) {
  VXOLAP::MemoryRawInput in(data, size);
  VXOLAP::MicroStorage storage(in, nullptr);
  const VXOLAP::MicroStorageInfo& info = storage.info();
  std::vector<std::vector<int32_t>> keys(info.dim_count(), std::vector<int32_t>(info.records()));
  std::vector<int32_t*> columns;
  for (auto& k : keys) columns.push_back(k.data());
  storage.unpack_keys(columns);
  for (int d = 0; d < info.dim_count(); ++d)
    for (int32_t k : keys[d])
      if (static_cast<uint32_t>(k) >= info.member_count(d)) std::abort();
  std::vector<double> values(info.records());
  for (int f = 0; f < info.fact_count(); ++f)
    storage.read_fact_range(static_cast<uint32_t>(f), 0, info.records(), values.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Never destroyed: the fuzzer ends the process without unwinding, and an empty directory is all it leaves.
  static auto* dir = new test_support::TempDir("micro_fuzz");
  private_tmp = dir->path().c_str();
  setenv("TMP", private_tmp, 1);
  std::atexit([] { rmdir(private_tmp); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    load(data, size);
  } catch (const VXOLAP::storage_error&) {
  } catch (const tekvar::registration_error& e) {
    if (e.code() != 0x10A) std::abort();  // two dimensions of one name: the type library refuses the record type
  }
  if (!tmp_is_empty()) std::abort();
  return 0;
}
