// The summary table the benchmark programs print after the usual console
// output: each figure beside the baseline measured in the same run, with the
// ratio and whether it meets its goal.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vesk::bench {

struct Measured {
  double ns = 0;  // real time per iteration
  bool ok = false;
  std::string error;
  benchmark::UserCounters counters;
  bool median = false;  // the median of repetitions, not one run
};

// Prints as the console reporter does and keeps each benchmark's figure for
// the summary: the median of its repetitions when run with
// --benchmark_repetitions (also with --benchmark_report_aggregates_only or
// --benchmark_display_aggregates_only, where the single repetitions are not
// reported), else its one run.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = r.run_name.str();
      const auto seen = results.find(name);
      if (!median && seen != results.end() && seen->second.median) continue;
      Measured& m = results[name];
      m.ok = !r.error_occurred;
      m.error = r.error_message;
      m.ns = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
      m.counters = r.counters;
      m.median = median;
    }
  }
  std::map<std::string, Measured> results;
};

inline std::string formatTime(double ns) {
  char b[32];
  if (ns >= 1e9) {
    std::snprintf(b, sizeof b, "%.2f s", ns / 1e9);
  } else if (ns >= 1e6) {
    std::snprintf(b, sizeof b, "%.2f ms", ns / 1e6);
  } else if (ns >= 1e3) {
    std::snprintf(b, sizeof b, "%.2f us", ns / 1e3);
  } else {
    std::snprintf(b, sizeof b, "%.0f ns", ns);
  }
  return b;
}

// How a row is judged: the library at most `value` times the baseline's
// time, at least `value` times faster than it, or only reported.
struct Goal {
  enum Kind { AtMost, Speedup, None } kind = None;
  double value = 0;
};
inline Goal atMost(double value) { return {Goal::AtMost, value}; }
inline Goal speedup(double value) { return {Goal::Speedup, value}; }
inline Goal reportOnly() { return {}; }

inline void printHeader(int width) {
  std::printf("\n%-*s %12s %12s %10s  %-14s %s\n", width, "figure", "library", "baseline", "ratio", "goal", "");
}

// One row from two times (ns), with the ratio and the verdict.
inline void printTimes(int width, const char* figure, double lib, double base, Goal goal) {
  const bool faster = goal.kind == Goal::Speedup;
  const double ratio = faster ? base / lib : lib / base;
  char goalText[32] = "";
  const char* verdict = "";
  if (goal.kind != Goal::None) {
    std::snprintf(goalText, sizeof goalText, "%s %.1fx%s", faster ? ">=" : "<=", goal.value, faster ? " faster" : "");
    verdict = (faster ? ratio >= goal.value : ratio <= goal.value) ? "met" : "MISSED";
  }
  std::printf("%-*s %12s %12s %9.2fx  %-14s %s\n", width, figure, formatTime(lib).c_str(), formatTime(base).c_str(),
              ratio, goalText, verdict);
}

// One row: library time against baseline time, each divided by its count
// of items (1 compares whole runs); rows whose runs were filtered out are
// left out.
inline void printRow(const std::map<std::string, Measured>& r, int width, const char* figure, const std::string& lib,
                     const std::string& base, Goal goal, double libItems = 1, double baseItems = 1) {
  const auto l = r.find(lib);
  const auto b = r.find(base);
  if (l == r.end() || b == r.end()) return;
  if (!l->second.ok || !b->second.ok) {
    std::printf("%-*s failed: %s\n", width, figure, (!l->second.ok ? l->second.error : b->second.error).c_str());
    return;
  }
  printTimes(width, figure, l->second.ns / libItems, b->second.ns / baseItems, goal);
}

}  // namespace vesk::bench
