#pragma once
// The order in which a person reads file names: folder by folder, numbers by their value ("2" before
// "10"), letters regardless of case, Chinese in pinyin order. Reentrant: a worker may sort its own list.
#include <string>
#include <vector>

namespace quillet {

// Sorts UTF-8 paths ("/" between their parts) in that order; paths that compare equal keep their byte order.
void SortNaturally(std::vector<std::string>& paths);

}  // namespace quillet
