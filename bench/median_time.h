#pragma once
// The median wall time of repeated work, in milliseconds: what the benches report per case.
#include <algorithm>
#include <chrono>
#include <vector>

template <typename F>
double MedianMs(int runs, F&& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}
